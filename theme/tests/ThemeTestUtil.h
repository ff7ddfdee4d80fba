#pragma once

// Helpers of the theme tests: records to and from XML text, and a changed
// copy of a written element in which every value differs.

#include "theme/Theme.h"

#include <string>
#include <utility>
#include <vector>

namespace ThemeTest
{
// The record's element as rapidxml prints it.
std::string Save(const CThemeXml& record);
// Parses "<root>" + xml + "</root>" and hands the root to the record.
void Load(CThemeXml& record, const std::string& xml);
// Direct children of the single top element of xml: name, and the value
// for elements without children ("" for those with children).
std::vector<std::pair<std::string, std::string>> Children(const std::string& xml);
// Every element without element children gets a new value of its own
// form: integers another number, colours another colour, texts a
// non-ASCII text. No two leaves share a value.
std::string ChangeEveryValue(const std::string& xml);
// over, with the leaves that are empty in base taken from it and every
// other leaf from base (both of one shape): what reading base over a
// record holding over gives, since an empty colour text changes nothing.
std::string KeepWhereEmpty(const std::string& base, const std::string& over);
// Empty when equal, else the first difference with some context (for
// texts too long to print whole).
std::string FirstDifference(const std::string& got, const std::string& expected);
// Whole files.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// A fresh folder under the test's HOME.
std::string TempFolder();
}
