#pragma once

// Helpers of the tree and scroll tests: drawing a cell into a picture, a
// recorder of value-cell reports, and a temporary catalogue database.

#include "libWindow/TreeElement.h"
#include "libWindow/TreeElementSlideInterface.h"
#include "libWindow/TreeElementValue.h"

#include <wx/image.h>

#include <memory>
#include <string>
#include <vector>

namespace LumivexTest
{
// Draws element at (x, y) into a width x height picture first filled with
// background.
wxImage DrawCell(Lumivex::Window::CTreeElement& element, int width, int height, int x = 0, int y = 0,
                 const wxColour& background = *wxWHITE);

struct CSlideReport
{
    int position;
    wxString text;
    wxString key;
};

class CSlideRecorder : public Lumivex::Window::CTreeElementSlideInterface
{
public:
    void SlidePosChange(Lumivex::Window::CTreeElement*, const int& position, Lumivex::Window::CTreeElementValue* value,
                        const wxString& key) override
    {
        reports.push_back({position, value != nullptr ? value->GetStringValue() : wxString("<null>"), key});
    }
    std::vector<CSlideReport> reports;
};

// A catalogue with the criteria tables, registered as "LumivexDB" for the
// life of the object.
class CTestCatalogue
{
public:
    CTestCatalogue();
    ~CTestCatalogue();
    bool IsOpen() const { return open; }
    // Adds a criterion and a link of photo to it.
    void Link(int photo, const wxString& label);
    // Labels of the criteria that photo is linked to, sorted.
    std::vector<std::string> LinkedLabels(int photo) const;

private:
    std::vector<std::string> Query(const std::string& sql) const;
    void Execute(const std::string& sql) const;
    std::string path;
    bool open = false;
};
}
