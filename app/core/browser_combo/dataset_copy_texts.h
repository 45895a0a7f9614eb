#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace sorvan::app {

class DatasetDB;

// One entry of a dataset's copy menu: its label and the text it copies (none: nothing to copy).
struct CopyMenuEntry
{
    QString label;
    std::optional<QString> text;
};

// "UUID", "Alt UUID", "Dataset details" and "Python Import", with their texts as of now.
std::vector<CopyMenuEntry> copyMenuEntries(const DatasetDB& dataset);

// The details text: "dataset: {", one "  Key: value" line per field, "}".
QString datasetDetailsToString(const DatasetDB& dataset);

// Lines that open the dataset with the Python package. None when the uuid is not a uuid, so no
// other text can end up in the code a user pastes.
std::optional<QString> pythonImportSnippet(const DatasetDB& dataset);

// Lower- or upper-case hexadecimal in the 8-4-4-4-12 form, nothing else.
bool isUuidText(const std::string& text);

// What the copy menu reports after a choice: "Copied to Clipboard", or for an entry without
// text "Value is null, nothing to copy.".
QString copyResultMessage(const std::optional<QString>& text);

}  // namespace sorvan::app
