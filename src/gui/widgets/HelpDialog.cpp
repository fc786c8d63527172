/*
 * Shows guide pages from the compiled-in resources and ties a dialog to its page. The tie is a
 * dynamic property on the dialog: F1 reads it at each press, while the What's This notes carry the
 * page in their link and are rewritten when it changes. Clicked links come back as events to a
 * filter on the dialog and its controls, which opens the guide.
 */
#include "widgets/HelpDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWhatsThisClickedEvent>

// The resources of a static library are registered by hand.
static void InitHelpResources() {
    // The macro must be expanded outside any namespace, hence a global function.
    Q_INIT_RESOURCE(kalvera);
}

namespace kalvera {

namespace {

// Holds the page name on a dialog, but plain true on a control whose note was filled in from the
// dialog's.
constexpr const char* kPageProperty = "kalveraHelpPage";

// Opens the guide when a link in a What's This note is clicked.
class WhatsThisLinks : public QObject {
public:
    explicit WhatsThisLinks(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WhatsThisClicked) {
            ShowHelpPage(dialog_, static_cast<QWhatsThisClickedEvent*>(event)->href());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* dialog_;
};

// Both values go in through a single arg call, so a title that itself contains "%2" is not
// substituted again.
QString WhatsThisNote(const QWidget* dialog, const QString& page) {
    return QStringLiteral("<p><b>%1</b></p><p>Press F1 for the guide to this dialog, or open it here: "
                          "<a href=\"%2\">%1 in the guide</a>.</p>")
        .arg(dialog->windowTitle().toHtmlEscaped(), page.toHtmlEscaped());
}

} // namespace

HelpDialog::HelpDialog(QWidget* parent, const QString& page)
    : QDialog(parent), browser_(new QTextBrowser(this)) {
    // Has to come before setSource, which loads the page from these resources.
    InitHelpResources();
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(QStringLiteral("Kalvera Help Topics"));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setSearchPaths({QStringLiteral(":/help")});
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &HelpDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 600);
}

void ShowHelpPage(QWidget* parent, const QString& page) {
    HelpDialog dlg(parent, page);
    dlg.exec();
}

QString DialogHelpPage(const QWidget* dialog) {
    return dialog->property(kPageProperty).toString();
}

// Call it once the title is set and the controls exist: the note copies the title, and controls
// added later get neither note nor link filter.
void InstallDialogHelp(QWidget* dialog, const QString& page) {
    InitHelpResources();
    // Must be read before the property is set on the next line, or every call would look like a
    // repeat.
    const bool first = !dialog->property(kPageProperty).isValid();
    dialog->setProperty(kPageProperty, page);
    const QString note = WhatsThisNote(dialog, page);
    dialog->setWhatsThis(note);
    // A repeat call only rewrites the notes handed out earlier; the filter and shortcuts are
    // already in place, and a second F1 shortcut would make the key ambiguous.
    if (!first) {
        for (QWidget* child : dialog->findChildren<QWidget*>())
            if (child->property(kPageProperty).isValid())
                child->setWhatsThis(note);
        return;
    }
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* links = new WhatsThisLinks(dialog);
    dialog->installEventFilter(links);
    // Controls without a note of their own take the dialog's, so any click in What's This mode leads on.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (!child->whatsThis().isEmpty())
            continue;
        // Marks the note as borrowed, so a later page change replaces it and leaves a control's
        // own note alone.
        child->setProperty(kPageProperty, true);
        child->setWhatsThis(note);
        child->installEventFilter(links);
    }
    auto* f1 = new QShortcut(QKeySequence::HelpContents, dialog);
    f1->setObjectName(QStringLiteral("helpShortcut"));
    // The page is looked up when F1 is pressed, not captured here, so a later change of page takes
    // effect.
    QObject::connect(f1, &QShortcut::activated, dialog,
                     [dialog] { ShowHelpPage(dialog, DialogHelpPage(dialog)); });
    auto* whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), dialog);
    QObject::connect(whatsThis, &QShortcut::activated, dialog, [] { QWhatsThis::enterWhatsThisMode(); });
}

} // namespace kalvera
