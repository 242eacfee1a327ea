#pragma once

#include "running/runhistory.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

// The kept runs as a table, newest first: when each started, its script, how long it took, how it
// ended, where it was started from and the scripts folder it ran in. Each row knows its log's path.
class EarlierRunsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Started,
        Script,
        Duration,
        Result,
        From,
        Folder,
        ColumnCount
    };
    static constexpr int LogPathRole = Qt::UserRole;

    explicit EarlierRunsModel(QObject *parent = nullptr);

    void setRuns(QList<RunRecord> runs);
    const RunRecord &run(int row) const { return m_runs.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RunRecord> m_runs;
};

// The earlier runs, read from the log folder each time it is shown: Enter or a double click opens a
// run's log in the desktop's viewer, a button copies its path, Escape closes it.
class EarlierRuns : public QDialog
{
    Q_OBJECT

public:
    explicit EarlierRuns(const QString &logFolder, QWidget *parent = nullptr);

    // Reads the logs again; the newest run is selected and the table has the keyboard.
    void reload();
    // The log of the selected run, or an empty string.
    QString selectedLogPath() const;

    // How a log is shown: the desktop's viewer for text files. Tests put their own here.
    std::function<bool(const QUrl &)> openUrl;

private:
    void openSelected();
    void copySelectedPath();
    void updateButtons();

    QString m_logFolder;
    EarlierRunsModel *m_model;
    QLabel *m_heading;
    QTableView *m_table;
    QLabel *m_status;
    QPushButton *m_open;
    QPushButton *m_copy;
};
