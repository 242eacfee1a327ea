#include "form/backup.h"

#include "form/accessibility.h"
#include "form/formlook.h"
#include "form/outputfeed.h"
#include "form/picturebuttonstyle.h"
#include "images/embeddedimages.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

template <typename Widget> Widget *addChild(QWidget *form, const char *objectName, const QRect &geometry)
{
    auto *widget = new Widget(form);
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setGeometry(geometry);
    return widget;
}

// A widget that shows a text takes its place and font from the form's table of texts.
template <typename Widget> Widget *addTextWidget(QWidget *form, const char *objectName)
{
    const formlook::FormText text = formlook::formText(QString::fromLatin1(objectName));
    auto *widget = addChild<Widget>(form, objectName, text.geometry);
    widget->setFont(formlook::textFont(widget->font(), text));
    return widget;
}

// The picture becomes the brush of the widget's background role: the window for the form, the face
// for a button.
void setBackgroundPicture(QWidget *widget, const QString &name)
{
    const QPixmap picture = embeddedPixmap(name);
    if (picture.isNull())
        return;
    QPalette palette = widget->palette();
    palette.setBrush(widget->backgroundRole(), QBrush(picture));
    widget->setPalette(palette);
}

QPushButton *addButton(QWidget *form, QStyle *style, const char *objectName, bool pointingHand,
                       const QColor &textColour = {})
{
    auto *button = addTextWidget<QPushButton>(form, objectName);
    if (textColour.isValid()) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, textColour);
        button->setPalette(palette);
    }
    setBackgroundPicture(button, QStringLiteral("squarewhitelg.png"));
    button->setStyle(style);
    // In a dialog every push button would answer Enter: the first one, Quit, from any field.
    button->setAutoDefault(false);
    button->setDefault(false);
    if (pointingHand)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame *addLine(QWidget *form, const char *objectName, const QRect &geometry)
{
    auto *line = addChild<QFrame>(form, objectName, geometry);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

backup::backup(QWidget *parent, const char *name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    setModal(modal);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("backup"));
    // The pictures are light under any desktop theme, so the form keeps colours of its own, which every
    // child inherits.
    setPalette(formlook::formPalette());
    // The labels, the check box and the lines draw no background of their own, so the form's picture
    // runs on behind them without a seam.
    setBackgroundPicture(this, QStringLiteral("background1.png"));
    setFont(font());
    setWindowIcon(QIcon(embeddedPixmap(QStringLiteral("quonhead1.png"))));

    QStyle *buttonStyle = PictureButtonStyle::instance();
    quitButton = addButton(this, buttonStyle, "quitButton", true, QColor(255, 0, 0));
    restoreButton = addButton(this, buttonStyle, "restoreButton", true);
    backupButton = addButton(this, buttonStyle, "backupButton", true);
    line1 = addLine(this, "line1", {0, 490, 320, 16});
    textLabel3 = addTextWidget<QLabel>(this, "textLabel3");

    // Qt 6 line edits always draw a sunken panel frame, which is the look asked of this field.
    outLineEdit = addChild<QLineEdit>(this, "outLineEdit", {150, 460, 70, 27});
    // The drive letter is shown as large as the buttons' texts.
    outLineEdit->setFont(formlook::textFont(outLineEdit->font(), 12));

    saveButton = addButton(this, buttonStyle, "saveButton", true);
    line1_2 = addLine(this, "line1_2", {0, 435, 320, 16});
    netsaveButton = addButton(this, buttonStyle, "netsaveButton", false);
    drnamelineEdit = addChild<QLineEdit>(this, "drnamelineEdit", {145, 370, 75, 26});
    textLabel1_2 = addTextWidget<QLabel>(this, "textLabel1_2");
    netnamelineEdit = addChild<QLineEdit>(this, "netnamelineEdit", {5, 370, 130, 25});
    textLabel2 = addTextWidget<QLabel>(this, "textLabel2");
    textLabel1 = addTextWidget<QLabel>(this, "textLabel1");
    netcheckBox = addTextWidget<QCheckBox>(this, "netcheckBox");

    textEdit1 = addChild<QTextEdit>(this, "textEdit1", {6, 3, 308, 300});
    // Script output and reports are shown as they are: never as markup, and without an undo
    // history that would keep every byte a long run ever printed.
    textEdit1->setAcceptRichText(false);
    textEdit1->setUndoRedoEnabled(false);
    textEdit1->setCursor(Qt::ForbiddenCursor);
    textEdit1->viewport()->setCursor(Qt::ForbiddenCursor);
    // The newest 10,000 lines of a script's output, with room for the report that follows them.
    outputFeed = new OutputFeed(textEdit1, 10000 + 20);

    pushButton6 = addButton(this, buttonStyle, "pushButton6", false);

    languageChange();
    resize(QSize(320, 547).expandedTo(minimumSizeHint()));
    // The widgets sit at fixed places: a larger window would only show empty background.
    setFixedSize(size());
    // Decorations chosen here, so that no desktop offers to maximise it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                    Qt::MSWindowsFixedSizeDialogHint) &
                   ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    // Reading order: top to bottom, left to right. Tab leaves the panel instead of typing a tab.
    textEdit1->setTabChangesFocus(true);
    QWidget *const readingOrder[] = {textEdit1,     netcheckBox,   netnamelineEdit, drnamelineEdit,
                                     netsaveButton, pushButton6,   outLineEdit,     saveButton,
                                     backupButton,  restoreButton, quitButton};
    for (std::size_t i = 1; i < std::size(readingOrder); ++i)
        setTabOrder(readingOrder[i - 1], readingOrder[i]);

    connect(quitButton, &QPushButton::clicked, this, &backup::fileExit);
    connect(backupButton, &QPushButton::clicked, this, &backup::convert);
    connect(saveButton, &QPushButton::clicked, this, &backup::outbrowse);
    connect(restoreButton, &QPushButton::clicked, this, &backup::browse);
    connect(netsaveButton, &QPushButton::clicked, this, &backup::savenet);
    connect(pushButton6, &QPushButton::clicked, this, &backup::reset);
    // Enter in a field saves what it belongs to; a disabled Save ignores the click.
    connect(outLineEdit, &QLineEdit::returnPressed, saveButton, &QPushButton::click);
    connect(netnamelineEdit, &QLineEdit::returnPressed, netsaveButton, &QPushButton::click);
    connect(drnamelineEdit, &QLineEdit::returnPressed, netsaveButton, &QPushButton::click);

    // Further actions live in the panel's menu, each with a key that works anywhere in the window and
    // is shown in the menu.
    earlierRunsAction = new QAction(QStringLiteral("&Earlier runs\u2026"), this);
    earlierRunsAction->setObjectName(QStringLiteral("earlierRunsAction"));
    earlierRunsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(earlierRunsAction, &QAction::triggered, this, [this] { showEarlierRuns(); });
    scheduleAction = new QAction(QStringLiteral("&Schedule backups\u2026"), this);
    scheduleAction->setObjectName(QStringLiteral("scheduleAction"));
    scheduleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(scheduleAction, &QAction::triggered, this, [this] { openScheduleDialog(); });
    for (QAction *action : {earlierRunsAction, scheduleAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
    textEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(textEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showPanelMenu(position); });

    // What a screen reader says of the fields and the panel, and Enter on a focused button.
    accessibility::makeAccessible(*this);

    init();
}

backup::~backup() = default;

void backup::languageChange()
{
    setWindowTitle(formlook::formTitle());
    for (const formlook::FormText &text : formlook::formTexts()) {
        if (auto *button = findChild<QAbstractButton *>(text.objectName))
            button->setText(text.text);
        else if (auto *label = findChild<QLabel *>(text.objectName))
            label->setText(text.text);
    }
    accessibility::nameFields(*this);
}

void backup::closeEvent(QCloseEvent *event)
{
    // The window stays until the event loop has ended and the form is destroyed.
    event->ignore();
    fileExit();
}

void backup::reject() {}
