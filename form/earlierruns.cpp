#include "form/earlierruns.h"

#include "form/formlook.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

EarlierRunsModel::EarlierRunsModel(QObject *parent) : QAbstractTableModel(parent) {}

void EarlierRunsModel::setRuns(QList<RunRecord> runs)
{
    beginResetModel();
    m_runs = std::move(runs);
    endResetModel();
}

int EarlierRunsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_runs.size());
}

int EarlierRunsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

QString resultText(const RunRecord &run)
{
    if (!run.problem.isEmpty())
        return QStringLiteral("its log cannot be read (%1)").arg(run.problem);
    QString text = outcomeText(run);
    if (!run.logIncomplete.isEmpty())
        text += QStringLiteral("; its log is incomplete (%1)").arg(run.logIncomplete);
    return text;
}

} // namespace

QVariant EarlierRunsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_runs.size())
        return {};
    const RunRecord &run = m_runs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Started:
            return run.started.isValid()
                       ? run.started.toLocalTime().toString(QStringLiteral("ddd d MMM yyyy HH:mm:ss"))
                       : QStringLiteral("unknown");
        case Script:
            return run.script;
        case Duration:
            if (const std::optional<qint64> seconds = run.durationSeconds())
                return durationText(*seconds);
            return QString();
        case Result:
            return resultText(run);
        case From:
            return originText(run.origin);
        case Folder:
            return run.folder;
        }
        break;
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(run.logPath);
    case LogPathRole:
        return run.logPath;
    case Qt::ForegroundRole:
        if (isFailure(run))
            return formlook::failureColour();
        break;
    case Qt::FontRole:
        if (isFailure(run) && index.column() == Result) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    }
    return {};
}

QVariant EarlierRunsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Started:
        return QStringLiteral("Started");
    case Script:
        return QStringLiteral("Script");
    case Duration:
        return QStringLiteral("Duration");
    case Result:
        return QStringLiteral("Result");
    case From:
        return QStringLiteral("From");
    case Folder:
        return QStringLiteral("Folder");
    }
    return {};
}

EarlierRuns::EarlierRuns(const QString &logFolder, QWidget *parent)
    : QDialog(parent), openUrl(&QDesktopServices::openUrl), m_logFolder(logFolder),
      m_model(new EarlierRunsModel(this))
{
    setObjectName(QStringLiteral("earlierRuns"));
    setWindowTitle(QStringLiteral("Earlier runs - %1").arg(formlook::formTitle()));
    // A window of its own inherits nothing from the form: it takes the form's light colours itself.
    setPalette(formlook::formPalette());

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("earlierRunsHeading"));
    m_heading->setWordWrap(true);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("runsTable"));
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Earlier runs"));
    m_table->setAccessibleDescription(
        QStringLiteral("Newest first. Enter opens the selected run's log in the text viewer."));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrow keys move between the runs.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    connect(m_table, &QTableView::doubleClicked, this, &EarlierRuns::openSelected);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("earlierRunsStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("&Open log"), QDialogButtonBox::ActionRole);
    m_open->setObjectName(QStringLiteral("openLogButton"));
    m_copy = buttons->addButton(QStringLiteral("&Copy path"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(QStringLiteral("copyPathButton"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    // Enter in the table opens the selected log: the table passes it on to the default button. On a
    // focused button Enter presses that button instead.
    m_open->setDefault(true);
    connect(m_open, &QPushButton::clicked, this, &EarlierRuns::openSelected);
    connect(m_copy, &QPushButton::clicked, this, &EarlierRuns::copySelectedPath);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(780, 420);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EarlierRuns::updateButtons);
    reload();
}

void EarlierRuns::reload()
{
    const RunHistory history = readHistory(m_logFolder);
    m_model->setRuns(history.runs);
    const QString folder = QDir::toNativeSeparators(m_logFolder);
    if (!history.problem.isEmpty())
        m_heading->setText(QStringLiteral("No run can be listed: %1.").arg(history.problem));
    else if (history.runs.isEmpty())
        m_heading->setText(QStringLiteral("No run is kept in %1 yet.").arg(folder));
    else
        m_heading->setText(QStringLiteral("The runs kept in %1, newest first. Enter or a double click opens "
                                          "a run's log.")
                               .arg(folder));
    m_status->clear();
    m_table->resizeColumnsToContents();
    if (m_model->rowCount() > 0)
        m_table->selectRow(0);
    m_table->setFocus();
    updateButtons();
}

QString EarlierRuns::selectedLogPath() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data(EarlierRunsModel::LogPathRole).toString();
}

void EarlierRuns::openSelected()
{
    const QString path = selectedLogPath();
    if (path.isEmpty())
        return;
    if (openUrl(QUrl::fromLocalFile(path)))
        m_status->setText(QStringLiteral("Opened %1.").arg(QDir::toNativeSeparators(path)));
    else
        m_status->setText(QStringLiteral("%1 could not be opened: no program to show it was found. Copy its "
                                         "path to open it another way.")
                              .arg(QDir::toNativeSeparators(path)));
}

void EarlierRuns::copySelectedPath()
{
    const QString path = selectedLogPath();
    if (path.isEmpty())
        return;
    QApplication::clipboard()->setText(QDir::toNativeSeparators(path));
    m_status->setText(QStringLiteral("Copied the path %1.").arg(QDir::toNativeSeparators(path)));
}

void EarlierRuns::updateButtons()
{
    const bool selected = !selectedLogPath().isEmpty();
    m_open->setEnabled(selected);
    m_copy->setEnabled(selected);
}
