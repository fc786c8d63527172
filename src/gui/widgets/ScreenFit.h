#pragma once

class QWidget;

namespace kalvera {

// Every window of the program fits the screen it opens on: one larger than the screen's free area
// (a fixed size chosen for a large screen) is made smaller down to what its layout needs and moved
// inside; and every one-line field is wide enough for seven digits. Installed once on the application;
// later calls do nothing.
void InstallScreenFitRule();

// The width a one-line field needs for seven digits in its font.
int SevenDigitWidth(const QWidget& field);

} // namespace kalvera
