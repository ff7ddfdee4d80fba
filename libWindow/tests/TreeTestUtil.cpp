/*
 * Draws single tree cells into off-screen pictures and keeps a throwaway SQLite catalogue for
 * tests that link photos to criteria. The catalogue's constructor creates the tables over a
 * short-lived connection of its own before it registers the same path as "LumivexDB", so the
 * tables are there when the engine is given the file. Link and LinkedLabels go through Execute and
 * Query, which open and close a separate connection on each call and share nothing but the path.
 */
#include "libWindow/tests/TreeTestUtil.h"

#include "database/SqlEngine.h"
#include "database/SqlLib.h"

#include <sqlite3.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <unistd.h>

namespace LumivexTest
{
wxImage DrawCell(Lumivex::Window::CTreeElement& element, int width, int height, int x, int y,
                 const wxColour& background)
{
    wxBitmap picture(width, height, 24);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        element.DrawElement(&dc, x, y);
        // Takes the bitmap out of the DC, which must let go of it before ConvertToImage reads the
        // pixels below.
        dc.SelectObject(wxNullBitmap);
    }
    return picture.ConvertToImage();
}

CTestCatalogue::CTestCatalogue()
{
    path = (wxFileName::CreateTempFileName("lvcatalogue") + ".db").ToStdString();
    Execute("CREATE TABLE CRITERIA (NumCriteria INTEGER PRIMARY KEY AUTOINCREMENT, NumCatalog INTEGER,"
            " NumCategorie INTEGER, Libelle TEXT);"
            "CREATE TABLE PHOTOSCRITERIA (NumCriteria INTEGER, NumPhoto INTEGER);");
    Lumivex::Sqlite::CSqlEngine::RegisterConnection(wxString::FromUTF8(path), "LumivexDB",
                                                    new Lumivex::Sqlite::CSqlLibResource(false, false));
    // RegisterConnection's outcome is not looked at here; whether the name can be found afterwards
    // is what IsOpen reports.
    open = Lumivex::Sqlite::CSqlEngine::FindConnection("LumivexDB") != nullptr;
}

CTestCatalogue::~CTestCatalogue()
{
    // The name leaves the engine before its file is deleted, so a later catalogue can register
    // "LumivexDB" again.
    Lumivex::Sqlite::CSqlEngine::RemoveConnection("LumivexDB");
    unlink(path.c_str());
}

void CTestCatalogue::Execute(const std::string& sql) const
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // Stands outside the test because sqlite3_open can hand back a handle even when it fails;
    // closing a null one does nothing.
    sqlite3_close(db);
}

std::vector<std::string> CTestCatalogue::Query(const std::string& sql) const
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

void CTestCatalogue::Link(int photo, const wxString& label)
{
    const std::string text = label.ToStdString();
    // AUTOINCREMENT picks the criterion's number, so the second statement finds it again by its
    // label.
    Execute("INSERT INTO CRITERIA (NumCatalog, NumCategorie, Libelle) VALUES (1, 6, '" + text +
            "');"
            "INSERT INTO PHOTOSCRITERIA VALUES ((SELECT NumCriteria FROM CRITERIA WHERE Libelle = '" +
            text + "'), " + std::to_string(photo) + ");");
}

std::vector<std::string> CTestCatalogue::LinkedLabels(int photo) const
{
    std::vector<std::string> labels = Query(
        "SELECT c.Libelle FROM PHOTOSCRITERIA p JOIN CRITERIA c ON c.NumCriteria = p.NumCriteria WHERE p.NumPhoto = " +
        std::to_string(photo));
    // The query sets no order, so sorting here lets a test compare with a fixed list.
    std::sort(labels.begin(), labels.end());
    return labels;
}
}
