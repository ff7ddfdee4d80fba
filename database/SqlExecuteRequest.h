#pragma once
// Base of every query class: finds the named connection, holds its lock from
// prepare to finalize, hands the rows to the subclass, and finalizes.
#include <wx/string.h>
#include "database/SqlValue.h"
#include "database/SqlRowReader.h"

namespace Lumivex::Sqlite
{
class CSqlLib;

class CSqlExecuteRequest
{
public:
    explicit CSqlExecuteRequest(const wxString& connectionName);
    virtual ~CSqlExecuteRequest() = default;

    // Reads the rows of the current query; by convention the row count.
    virtual int ProcessResult(CSqlRowReader& reader) = 0;

    // ProcessResult's answer, or 0 when the connection is missing or the
    // statement cannot be prepared.
    int ExecuteRequest(const wxString& sql, const CSqlValues& values = {});
    // Changed rows, -1 on an SQL error, 0 when the connection is missing.
    int ExecuteRequestWithNoResult(const wxString& sql, const CSqlValues& values = {});
    // The bytes go to the placeholder after the listed values. 1 when the
    // statement ran, 0 when it failed or the connection is missing.
    int ExecuteRequestWithBlob(const wxString& sql, const CSqlValues& values, const void* data, int size);

protected:
    bool useConnection = false;
    CSqlLib* connection = nullptr;
    wxString connectionName;

private:
    CSqlLib* Target();
};
}
