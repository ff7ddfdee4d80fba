#pragma once
// Process-wide registry of named connections. Connections are registered at
// start-up before any worker exists and removed after the event loop ends,
// so the registry itself takes no lock.
#include <wx/string.h>

namespace Lumivex::Sqlite
{
class CSqlLib;

class CSqlEngine
{
public:
    virtual ~CSqlEngine() = default;

    // Opens the connection and takes it over under the name; a name that
    // is already taken keeps its connection and the given one is left
    // untouched (and stays the caller's). A failed open deletes it.
    static void RegisterConnection(const wxString& path, const wxString& name, CSqlLib* connection);
    // Exact, case-sensitive; null when not registered.
    static CSqlLib* FindConnection(const wxString& name);
    // Closes, deletes and forgets the connection of the name.
    static void RemoveConnection(const wxString& name);
};
}
