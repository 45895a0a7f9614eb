/*
 * Builds the texts a dataset's copy menu puts on the clipboard: the uuid, the alternative uid, a
 * multi-line details block and a Python snippet. isUuidText decides whether the snippet may be
 * offered at all. An entry whose text is nullopt makes copyResultMessage report that there is
 * nothing to copy.
 */
#include "app/core/browser_combo/dataset_copy_texts.h"

#include "app/core/console.h"
#include "app/core/models/dataset_db.h"

#include <QStringList>

namespace sorvan::app {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString orNotAvailable(const std::optional<std::string>& s)
{
    return s ? text(*s) : QStringLiteral("N/A");
}

QString yesNo(bool v)
{
    return v ? QStringLiteral("Yes") : QStringLiteral("No");
}

}  // namespace

bool isUuidText(const std::string& s)
{
    // 36 characters are 32 hexadecimal digits plus 4 dashes.
    if (s.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // These are the dash positions of the 8-4-4-4-12 groups. For example, index 8 follows the
        // first eight digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

QString datasetDetailsToString(const DatasetDB& d)
{
    // The lines are fixed in this order, and "Synchronized" always reads N/A. A missing
    // alternative uid or description prints N/A.
    const QStringList lines{
        QStringLiteral("dataset: {"),
        QStringLiteral("  Name: ") + text(d.name()),
        QStringLiteral("  UUID: ") + text(d.uuid()),
        QStringLiteral("  Alternative UID: ") + orNotAvailable(d.altUid()),
        QStringLiteral("  Collected: ") + dateTimeText(d.collected()),
        QStringLiteral("  Modified: ") + dateTimeText(d.modified()),
        QStringLiteral("  Scope: ") + text(d.scopeName()),
        QStringLiteral("  Creator: ") + text(d.creator()),
        QStringLiteral("  Description: ") + orNotAvailable(d.description()),
        QStringLiteral("  Ranking: ") + QString::number(d.ranking()),
        QStringLiteral("  Synchronized: N/A"),
        QStringLiteral("  Is Remote: ") + yesNo(d.isRemote()),
        QStringLiteral("  Is Local: ") + yesNo(d.isLocal()),
        QStringLiteral("}"),
    };
    // The lines are joined with '\n', with no trailing newline after "}".
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> pythonImportSnippet(const DatasetDB& d)
{
    // Any uuid that fails the check gives no snippet, so nothing but a checked uuid is ever placed
    // inside the quoted Python string.
    if (!isUuidText(d.uuid())) {
        return std::nullopt;
    }
    QString snippet = QStringLiteral("from sorvan.dataset.dataset import dataset\n") +
                      QStringLiteral("dsq = dataset(\"") + text(d.uuid()) + QStringLiteral("\")\n");
    const auto dataFiles = d.getDataFiles();
    // Only the first data file is inspected. The xarray lines are added only when its generator is
    // exactly "orlem".
    if (!dataFiles.empty() && dataFiles.front()->fileGenerator() == std::string("orlem")) {
        snippet += QStringLiteral("dsx = dsq['measured_data_ol'].xarray \n");
        snippet += QStringLiteral("dsx\n");
    }
    return snippet;
}

std::vector<CopyMenuEntry> copyMenuEntries(const DatasetDB& d)
{
    // Converts the optional std::string into an optional QString, so that a missing value stays
    // nullopt instead of becoming an empty text.
    std::optional<QString> altUid;
    if (d.altUid()) {
        altUid = text(*d.altUid());
    }
    return {
        {QStringLiteral("UUID"), text(d.uuid())},
        {QStringLiteral("Alt UUID"), altUid},
        {QStringLiteral("Dataset details"), datasetDetailsToString(d)},
        {QStringLiteral("Python Import"), pythonImportSnippet(d)},
    };
}

QString copyResultMessage(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Copied to Clipboard")
                : QStringLiteral("Value is null, nothing to copy.");
}

}  // namespace sorvan::app
