/*
 * Turns theme records into XML text and back, and edits such text for round-trip tests. Saving
 * builds a throwaway rapidxml document and prints what the record appended; loading wraps the text
 * in a root and lets the record read from it. The editing helpers walk a parsed tree recursively
 * down to elements without element children and replace their values. rapidxml parses in place and
 * its nodes point into the buffer, so each function parses a local copy that is declared before
 * the document and outlives it.
 */
#include "theme/tests/ThemeTestUtil.h"

#include <rapidxml_print.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/guiharness/TestEnvironment.h"

namespace
{
using Node = rapidxml::xml_node<>;

// Colour names go through wxWidgets' colour database, which needs the
// library initialised.
LUMIVEX_TEST_WX(None, Toolkit);

// Prints with rapidxml's default flags, so the text has tab indentation and a line break after the
// node, the layout the file comparisons expect.
std::string Print(const Node* node)
{
    std::string out;
    rapidxml::print(std::back_inserter(out), *node);
    return out;
}

// Accepts an optional minus followed by at least one digit: "-12" passes, while "", "-", "+3" and
// "1.5" do not.
bool IsInteger(const std::string& s)
{
    if (s.empty())
        return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Text is a child node too in rapidxml, so having a first child is not enough: the type must be
// checked. An element holding only text counts as a leaf.
bool HasElementChild(const Node* node)
{
    for (const Node* c = node->first_node(); c != nullptr; c = c->next_sibling())
        if (c->type() == rapidxml::node_element)
            return true;
    return false;
}

void SetLeaf(rapidxml::xml_document<>& doc, Node* node, const std::string& value)
{
    // rapidxml prints the data child, so replace that (or add one).
    node->remove_all_nodes();
    // The copy lives in the document's pool, so it lasts as long as the node. The extra byte takes
    // the terminating null along; the sizes passed below leave it out.
    char* text = doc.allocate_string(value.c_str(), value.size() + 1);
    node->value(text, value.size());
    if (!value.empty())
        node->append_node(doc.allocate_node(rapidxml::node_data, nullptr, text, 0, value.size()));
}

// Goes depth first and counts leaves only. The third leaf, if an integer, becomes 1003; the first,
// if a colour, becomes rgb(48, 82, 88), from 37 + 11, 59 + 23 and 83 + 5. The factors are odd, so
// two colours can coincide only when their counters are 256 apart. An empty value is treated as a
// colour, since an unset colour is written as empty text.
void Change(rapidxml::xml_document<>& doc, Node* node, int& counter)
{
    if (HasElementChild(node))
    {
        for (Node* c = node->first_node(); c != nullptr; c = c->next_sibling())
            if (c->type() == rapidxml::node_element)
                Change(doc, c, counter);
        return;
    }
    const int i = ++counter;
    const std::string value(node->value(), node->value_size());
    std::string changed;
    if (IsInteger(value))
        changed = std::to_string(1000 + i);
    else if (value.empty() || value.rfind("rgb", 0) == 0)
        changed = "rgb(" + std::to_string((i * 37 + 11) % 256) + ", " + std::to_string((i * 59 + 23) % 256) + ", " +
                  std::to_string((i * 83 + 5) % 256) + ")";
    else
        changed = "Fönt Ω " + std::to_string(i);
    SetLeaf(doc, node, changed);
}

// Pairs the children of both trees by position and does not compare names, so the two must have
// the same shape. A leaf of base changes only if it is empty; then it takes the text of its
// partner.
void Keep(rapidxml::xml_document<>& doc, Node* base, const Node* over)
{
    if (!HasElementChild(base))
    {
        if (base->value_size() == 0)
            SetLeaf(doc, base, std::string(over->value(), over->value_size()));
        return;
    }
    const Node* o = over->first_node();
    for (Node* b = base->first_node(); b != nullptr && o != nullptr; b = b->next_sibling(), o = o->next_sibling())
        if (b->type() == rapidxml::node_element)
            Keep(doc, b, o);
}
}

namespace ThemeTest
{
// The root only gives the record a parent to append to; its children are printed, not the root
// itself.
std::string Save(const CThemeXml& record)
{
    rapidxml::xml_document<> doc;
    Node* root = doc.allocate_node(rapidxml::node_element, "root");
    doc.append_node(root);
    record.SaveXML(doc, root);
    std::string out;
    for (Node* n = root->first_node(); n != nullptr; n = n->next_sibling())
        out += Print(n);
    return out;
}

// The nodes end with this call, so a record has to copy what it keeps. Malformed text makes parse
// throw.
void Load(CThemeXml& record, const std::string& xml)
{
    std::string text = "<root>" + xml + "</root>";
    rapidxml::xml_document<> doc;
    doc.parse<0>(&text[0]);
    record.LoadXML(doc.first_node());
}

// The text must have a top element, since its children are read without a check. An empty leaf and
// an element with children both give "", so the value alone does not tell them apart.
std::vector<std::pair<std::string, std::string>> Children(const std::string& xml)
{
    std::string text = xml;
    rapidxml::xml_document<> doc;
    doc.parse<0>(&text[0]);
    std::vector<std::pair<std::string, std::string>> out;
    for (Node* c = doc.first_node()->first_node(); c != nullptr; c = c->next_sibling())
    {
        const bool leaf = !HasElementChild(c);
        out.emplace_back(std::string(c->name(), c->name_size()),
                         leaf ? std::string(c->value(), c->value_size()) : std::string());
    }
    return out;
}

// One counter runs through all top elements, which keeps the values distinct across them too. Only
// elements are printed, so an XML declaration would be missing from the result.
std::string ChangeEveryValue(const std::string& xml)
{
    std::string text = xml;
    rapidxml::xml_document<> doc;
    doc.parse<0>(&text[0]);
    int counter = 0;
    std::string out;
    for (Node* n = doc.first_node(); n != nullptr; n = n->next_sibling())
    {
        if (n->type() != rapidxml::node_element)
            continue;
        Change(doc, n, counter);
        out += Print(n);
    }
    return out;
}

// Both texts are parsed separately and walked in step; the walk ends with the shorter one.
std::string KeepWhereEmpty(const std::string& base, const std::string& over)
{
    std::string b = base, o = over;
    rapidxml::xml_document<> bd, od;
    bd.parse<0>(&b[0]);
    od.parse<0>(&o[0]);
    std::string out;
    const Node* on = od.first_node();
    for (Node* n = bd.first_node(); n != nullptr && on != nullptr; n = n->next_sibling(), on = on->next_sibling())
    {
        Keep(bd, n, on);
        out += Print(n);
    }
    return out;
}

// When one text is a prefix of the other, the reported byte is the length of the shorter. The
// excerpt starts up to 80 bytes earlier: a difference at byte 200 shows bytes 120 to 279 of each
// text.
std::string FirstDifference(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return std::string();
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return "at byte " + std::to_string(i) + " (sizes " + std::to_string(got.size()) + ", " +
           std::to_string(expected.size()) + ")\ngot:      ..." + got.substr(from, 160) + "\nexpected: ..." +
           expected.substr(from, 160);
}

// Binary mode keeps line ends untouched for byte comparisons. A file that cannot be opened gives
// an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier content completely. The folder must already exist, because opening a stream
// does not create one.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The counter gives each call in one process its own folder name, theme-test-1, then theme-test-2.
// Without HOME the folder goes under /tmp.
std::string TempFolder()
{
    static int n = 0;
    const char* home = std::getenv("HOME");
    std::filesystem::path p =
        std::filesystem::path(home != nullptr ? home : "/tmp") / ("theme-test-" + std::to_string(++n));
    std::filesystem::create_directories(p);
    return p.string();
}
}
