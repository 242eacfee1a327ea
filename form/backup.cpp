#include "form/backup.h"

#include "form/accessibility.h"
#include "form/formlook.h"
#include "form/outputfeed.h"
#include "form/picturebuttonstyle.h"
#include "images/embeddedimages.h"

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

// Every font change in the form makes the text bold; a point size of 0 keeps the inherited size.
void makeBold(QWidget *widget, int pointSize = 0, bool underline = false)
{
    QFont font = widget->font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(true);
    if (underline)
        font.setUnderline(true);
    widget->setFont(font);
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

QPushButton *addButton(QWidget *form, QStyle *style, const char *objectName, const QRect &geometry,
                       bool pointingHand, const QColor &textColour = {})
{
    auto *button = addChild<QPushButton>(form, objectName, geometry);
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
    makeBold(button, 12);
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
    quitButton = addButton(this, buttonStyle, "quitButton", {225, 505, 90, 35}, true, QColor(255, 0, 0));
    restoreButton = addButton(this, buttonStyle, "restoreButton", {115, 505, 90, 35}, true);
    backupButton = addButton(this, buttonStyle, "backupButton", {5, 505, 90, 35}, true);
    line1 = addLine(this, "line1", {0, 490, 320, 16});

    textLabel3 = addChild<QLabel>(this, "textLabel3", {0, 470, 140, 21});
    makeBold(textLabel3, 10);

    // Qt 6 line edits always draw a sunken panel frame, which is the look asked of this field.
    outLineEdit = addChild<QLineEdit>(this, "outLineEdit", {150, 460, 70, 27});
    makeBold(outLineEdit, 12);

    saveButton = addButton(this, buttonStyle, "saveButton", {225, 455, 90, 35}, true);
    line1_2 = addLine(this, "line1_2", {0, 435, 320, 16});
    netsaveButton = addButton(this, buttonStyle, "netsaveButton", {225, 365, 90, 35}, false);
    drnamelineEdit = addChild<QLineEdit>(this, "drnamelineEdit", {145, 370, 75, 26});

    textLabel1_2 = addChild<QLabel>(this, "textLabel1_2", {10, 350, 62, 20});
    makeBold(textLabel1_2);

    netnamelineEdit = addChild<QLineEdit>(this, "netnamelineEdit", {5, 370, 130, 25});

    textLabel2 = addChild<QLabel>(this, "textLabel2", {150, 350, 71, 16});
    makeBold(textLabel2);

    textLabel1 = addChild<QLabel>(this, "textLabel1", {15, 330, 295, 20});
    makeBold(textLabel1, 10, true);

    netcheckBox = addChild<QCheckBox>(this, "netcheckBox", {5, 310, 305, 16});
    makeBold(netcheckBox);

    textEdit1 = addChild<QTextEdit>(this, "textEdit1", {6, 3, 308, 300});
    // Script output and reports are shown as they are: never as markup, and without an undo
    // history that would keep every byte a long run ever printed.
    textEdit1->setAcceptRichText(false);
    textEdit1->setUndoRedoEnabled(false);
    textEdit1->setCursor(Qt::ForbiddenCursor);
    textEdit1->viewport()->setCursor(Qt::ForbiddenCursor);
    // The newest 10,000 lines of a script's output, with room for the report that follows them.
    outputFeed = new OutputFeed(textEdit1, 10000 + 20);

    pushButton6 = addButton(this, buttonStyle, "pushButton6", {224, 403, 92, 35}, false);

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

    // What a screen reader says of the fields and the panel, and Enter on a focused button.
    accessibility::makeAccessible(*this);

    init();
}

backup::~backup() = default;

void backup::languageChange()
{
    setWindowTitle(tr("Zelquin-Backup Utility"));
    quitButton->setText(tr("Quit"));
    restoreButton->setText(tr("Restore"));
    backupButton->setText(tr("Backup"));
    textLabel3->setText(tr("Enter drive location."));
    saveButton->setText(tr("Save"));
    netsaveButton->setText(tr("Save"));
    textLabel1_2->setText(tr("Host name"));
    textLabel2->setText(tr("Drive name"));
    textLabel1->setText(tr("Enter the full network drive location below:"));
    netcheckBox->setText(tr("THIS COMPUTER IS A CLIENT ON A NETWORK"));
    pushButton6->setText(tr("Reset"));
}

void backup::closeEvent(QCloseEvent *event)
{
    // The window stays until the event loop has ended and the form is destroyed.
    event->ignore();
    fileExit();
}

void backup::reject() {}
