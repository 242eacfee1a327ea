#pragma once

#include <QCloseEvent>
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;
class QTextEdit;
class OutputFeed;

// The program's one window. Member and object names are the contract with the tests and the
// settings store, so they keep their historical spellings.
class backup : public QDialog
{
    Q_OBJECT

public:
    explicit backup(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~backup() override;

    QPushButton *quitButton;
    QPushButton *restoreButton;
    QPushButton *backupButton;
    QFrame *line1;
    QLabel *textLabel3;
    QLineEdit *outLineEdit;
    QPushButton *saveButton;
    QFrame *line1_2;
    QPushButton *netsaveButton;
    QLineEdit *drnamelineEdit;
    QLabel *textLabel1_2;
    QLineEdit *netnamelineEdit;
    QLabel *textLabel2;
    QLabel *textLabel1;
    QCheckBox *netcheckBox;
    QTextEdit *textEdit1;
    QPushButton *pushButton6;

    QProcess *scriptProcess = nullptr;

public slots:
    virtual void browse();
    virtual void outbrowse();
    virtual void convert();
    virtual void updateOutputTextEdit();
    virtual void processExited();
    void closeEvent(QCloseEvent *event) override;
    virtual void fileExit();
    virtual void savenet();
    virtual void reset();

protected slots:
    virtual void languageChange();

public:
    // Escape would hide the window and leave the program running unseen; it does nothing instead.
    void reject() override;

private:
    void init();
    void startScript(const QString &scriptName, const QString &startingMessage);
    // Tells the operator why a script cannot change while one runs, and whether that is so.
    bool refusedWhileScriptRuns(const QString &action);

    OutputFeed *outputFeed;
};
