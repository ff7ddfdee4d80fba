#include "database/SqlEngine.h"
#include "database/SqlLib.h"
#include <utility>
#include <vector>

namespace Lumivex::Sqlite
{
namespace
{
// Owns what it holds: a connection still registered when the process
// exits (an exit from inside a test, a start-up that gave up) is closed
// and freed with the registry instead of left behind.
struct ConnectionList : std::vector<std::pair<CSqlLib*, wxString>>
{
    ~ConnectionList()
    {
        for (auto& entry : *this)
        {
            entry.first->CloseDatabase();
            delete entry.first;
        }
    }
};

ConnectionList& Registry()
{
    static ConnectionList registry;
    return registry;
}
}

void CSqlEngine::RegisterConnection(const wxString& path, const wxString& name, CSqlLib* connection)
{
    if (connection == nullptr || FindConnection(name) != nullptr)
        return;
    if (connection->Open(path))
    {
        Registry().emplace_back(connection, name);
        connection->AfterOpen(path);
    }
    else
    {
        delete connection;
    }
}

CSqlLib* CSqlEngine::FindConnection(const wxString& name)
{
    for (const auto& entry : Registry())
    {
        if (entry.second == name)
            return entry.first;
    }
    return nullptr;
}

void CSqlEngine::RemoveConnection(const wxString& name)
{
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end(); ++it)
    {
        if (it->second == name)
        {
            CSqlLib* connection = it->first;
            registry.erase(it);
            connection->CloseDatabase();
            delete connection;
            return;
        }
    }
}
}
