/*
 * Shows the built-in help in one window at a time, which a guarded pointer tracks. The window
 * deletes itself on closing, and the pointer then becomes null, so the functions at the end only
 * need to test it. The pages take their colours from a style sheet worked out from the palette,
 * and their toolbar pictures from a function that the program hands over. Both are applied while a
 * page loads, so a page already shown changes only when it is loaded again.
 */
#include "helpwindow.h"

#include "desktop/programicon.h"
#include "forms/formcolours.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The help is compiled into this static library; its resource must be registered by hand.
static void initHelpResource()
{
    // The static's initialiser runs the registration once, however often this is called. The
    // function stays outside namespace tv because Q_INIT_RESOURCE does not work inside a
    // namespace.
    static const bool done = [] {
        Q_INIT_RESOURCE(about);
        return true;
    }();
    Q_UNUSED(done);
}

namespace tv {

namespace {

QPointer<frmHelp> g_help;
std::function<QIcon(const QString &)> g_toolbarIcons;

// The size the help draws a toolbar button's picture at, in device-independent pixels.
constexpr int kToolbarPicture = 22;

using formcolours::contrast;
using formcolours::mix;

// The most of accent in text that still reads at 4.5:1 on background (text itself at worst).
QColor accented(const QColor &text, const QColor &accent, const QColor &background)
{
    // Tries the full accent first, then 0.9, 0.8 and so on down to 0.1, and takes the first mix
    // that reaches the contrast. If 1.0 and 0.9 fail and 0.8 passes, the result is the 0.8 mix.
    for (int step = 10; step > 0; --step) {
        const QColor c = mix(text, accent, step / 10.0);
        if (contrast(c, background) >= 4.5)
            return c;
    }
    return text;
}

}  // namespace

QString helpColours(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor link = accented(text, palette.color(QPalette::Active, QPalette::Link), base);
    const QColor heading = accented(text, palette.color(QPalette::Active, QPalette::Highlight), base);
    // a shade of the page for notes and table heads, its text still legible on it
    const QColor shade = accented(base, palette.color(QPalette::Active, QPalette::AlternateBase), text);
    const QColor rule = mix(base, text, 0.3);
    // The numbers follow the order of the arguments, not their place in the text: %4 is the rule
    // colour and serves two borders, %5 the plain text colour.
    return QStringLiteral("h1, h2, h3 { color: %1; }\n"
                          "h2 { border-bottom: 1px solid %4; }\n"
                          "a { color: %2; }\n"
                          "th, .note { background-color: %3; color: %5; }\n"
                          "td { border-bottom: 1px solid %4; }\n")
        .arg(heading.name(), link.name(), shade.name(), rule.name(), text.name());
}

namespace {

// The help's pages, in the palette's colours, with the pictures of the toolbar buttons drawn as
// the toolbar has them. A change of palette shows the page again in the new colours.
class HelpBrowser final : public QTextBrowser {
public:
    // A default style sheet affects only HTML loaded after it is set, so it has to be in place
    // before the first page.
    HelpBrowser() { document()->setDefaultStyleSheet(helpColours(palette())); }

    QVariant loadResource(int type, const QUrl &name) override
    {
        // For toolbar-open.png the captured name is "open", and that is what the icon function
        // receives. Other names, and requests that are not for images, go to the base class.
        static const QRegularExpression toolbarImage(QStringLiteral("^toolbar-(\\w+)\\.png$"));
        const QRegularExpressionMatch m = toolbarImage.match(name.fileName());
        if (type != QTextDocument::ImageResource || !m.hasMatch())
            return QTextBrowser::loadResource(type, name);
        const qreal ratio = devicePixelRatioF();
        QPixmap picture;
        if (g_toolbarIcons)
            picture = g_toolbarIcons(m.captured(1)).pixmap(QSize(kToolbarPicture, kToolbarPicture), ratio);
        // Without an icon function, or for a name it has no picture for, a transparent picture of
        // the same size keeps the text's layout. At a ratio of 2 it has 44 x 44 pixels and still
        // takes up 22 x 22.
        if (picture.isNull()) {
            picture = QPixmap(QSize(kToolbarPicture, kToolbarPicture) * ratio);
            picture.fill(Qt::transparent);
            picture.setDevicePixelRatio(ratio);
        }
        return picture;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QTextBrowser::changeEvent(event);
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            && !source().isEmpty() && !m_reloading) {
            // Keeps a palette event that arrives during the reload from starting another one.
            m_reloading = true;
            document()->setDefaultStyleSheet(helpColours(palette()));
            reload();
            m_reloading = false;
        }
    }

private:
    bool m_reloading = false;
};

}  // namespace

// Only stores the function; a page already loaded keeps its pictures until it is loaded again.
void setHelpToolbarIcons(std::function<QIcon(const QString &)> source) { g_toolbarIcons = std::move(source); }

const QUrl &frmHelp::contentsUrl()
{
    // Registered before the address is handed out, as the page cannot be found without it.
    initHelpResource();
    static const QUrl url(QStringLiteral("qrc:/help/tunevault32.html"));
    return url;
}

// The browser has no parent at first; adding it to the layout below gives it to this window.
// Qt::Window keeps the help a window of its own although it has an owner.
frmHelp::frmHelp(QWidget *owner) : QWidget(owner, Qt::Window), m_browser(new HelpBrowser)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("tuneVAULT32 Help"));
    setWindowIcon(programIcon());

    auto *contents = new QPushButton(QStringLiteral("&Contents"));
    auto *back = new QPushButton(QStringLiteral("&Back"));
    auto *close = new QPushButton(QStringLiteral("Cl&ose"));
    // There is no history yet; backwardAvailable switches the button from here on.
    back->setEnabled(false);
    auto *bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back);
    bar->addStretch(1);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    m_browser->setOpenExternalLinks(true);
    connect(contents, &QPushButton::clicked, this, &frmHelp::showContents);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    resize(760, 640);
}

void frmHelp::showContents()
{
    // Loading is skipped when the page is already the source, and the scroll alone then returns to
    // the top of the contents.
    if (m_browser->source() != contentsUrl())
        m_browser->setSource(contentsUrl());
    m_browser->scrollToAnchor(QStringLiteral("contents"));
}

frmHelp *showHelpContents(QWidget *owner)
{
    // A window can be reused only under the same owner. Otherwise the old one is closed and the
    // pointer moves to the new one at once, so the later deletion of the old window does not clear
    // it.
    if (!g_help || g_help->parentWidget() != owner) {
        if (g_help)
            g_help->close();
        g_help = new frmHelp(owner);
    }
    g_help->showContents();
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    return g_help.data();
}

// Null when no help window exists.
frmHelp *helpWindow() { return g_help.data(); }

void closeHelp()
{
    if (g_help)
        g_help->close();
}

}  // namespace tv
