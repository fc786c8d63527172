// Apart from the Qt code: the X11 headers define macros (KeyPress, None, Bool) that clash with Qt's names.
#include "app/KeyboardLocks.h"

#include <QGuiApplication>

#if defined(KALVERA_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace kalvera {

std::optional<KeyboardLocks> ReadKeyboardLocks() {
#if defined(KALVERA_HAVE_X11) && QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // By the indicators' names: their bit positions differ between keyboard maps.
    auto lit = [display](const char* name) {
        Bool on = False;
        const Atom atom = XInternAtom(display, name, False);
        if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
            return false;
        return on == True;
    };
    return KeyboardLocks{lit("Caps Lock"), lit("Num Lock"), lit("Scroll Lock")};
#else
    return std::nullopt;
#endif
}

} // namespace kalvera
