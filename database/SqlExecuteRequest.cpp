/*
 * Runs the SQL of the query classes on a connection that is either handed in or found by name. A
 * connection found by name stays locked until the request returns. ExecuteRequest prepares the
 * statement, lets the subclass read the rows and then finalizes; the other two requests never call
 * ProcessResult.
 */
#include "database/SqlExecuteRequest.h"
#include "database/SqlEngine.h"
#include "database/SqlLib.h"

namespace Lumivex::Sqlite
{
namespace
{
// Holds the connection's lock only for requests that found it by
// name; the owner of a given connection serialises its own use.
class CRequestLock
{
public:
    CRequestLock(CSqlLib* lib, bool take) : connection(take ? lib : nullptr)
    {
        if (connection != nullptr)
            connection->Lock();
    }
    ~CRequestLock()
    {
        if (connection != nullptr)
            connection->Unlock();
    }
    CRequestLock(const CRequestLock&) = delete;
    CRequestLock& operator=(const CRequestLock&) = delete;

private:
    CSqlLib* connection;
};
}

CSqlExecuteRequest::CSqlExecuteRequest(const wxString& name) : connectionName(name)
{
}

CSqlLib* CSqlExecuteRequest::Target()
{
    // Looked up again for each request, so a connection registered after this object was built is
    // still found.
    return useConnection ? connection : CSqlEngine::FindConnection(connectionName);
}

int CSqlExecuteRequest::ExecuteRequest(const wxString& sql, const CSqlValues& values)
{
    CSqlLib* lib = Target();
    if (lib == nullptr)
        return 0;
    CRequestLock lock(lib, !useConnection);
    CSqlRowReader reader;
    if (!lib->PrepareRequest(sql, values, reader))
        return 0;
    // An override must not start another request on the same connection: std::mutex is not
    // recursive, and the new request would finalize the statement being read.
    const int result = ProcessResult(reader);
    lib->FinalizeRequest();
    return result;
}

int CSqlExecuteRequest::ExecuteRequestWithNoResult(const wxString& sql, const CSqlValues& values)
{
    CSqlLib* lib = Target();
    if (lib == nullptr)
        return 0;
    CRequestLock lock(lib, !useConnection);
    return lib->ExecuteNoResult(sql, values);
}

int CSqlExecuteRequest::ExecuteRequestWithBlob(const wxString& sql, const CSqlValues& values, const void* data,
                                               int size)
{
    CSqlLib* lib = Target();
    if (lib == nullptr)
        return 0;
    CRequestLock lock(lib, !useConnection);
    const bool done = lib->ExecuteBlob(sql, values, data, size);
    // A successful ExecuteBlob leaves its statement prepared, so it is finalized here, still under
    // the lock.
    if (done)
        lib->FinalizeRequest();
    return done ? 1 : 0;
}
}
