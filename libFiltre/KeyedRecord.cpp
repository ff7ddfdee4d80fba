/*
 * Swaps in whole lists and answers lookups by index, key or name. Results are copies, so they stay
 * valid when another thread replaces the list. The list may change between asking for the count
 * and fetching a record, which is why the index is checked again.
 */
#include "libFiltre/KeyedRecord.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace
{
std::unique_ptr<std::vector<CKeyedRecord>> records;
// Changed together with the list under the lock; 0 without a list.
int recordCount = 0;
std::mutex recordMutex;
}

void SetKeyedRecordList(std::vector<CKeyedRecord>* list)
{
    // Null is allowed and empties the list.
    std::unique_ptr<std::vector<CKeyedRecord>> incoming(list);
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        records.swap(incoming);
        recordCount = records ? static_cast<int>(records->size()) : 0;
    }
    // incoming now holds the old list, released here.
}

int GetKeyedRecordCount()
{
    std::lock_guard<std::mutex> lock(recordMutex);
    return recordCount;
}

CKeyedRecord GetKeyedRecord(int index)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    if (!records || index < 0 || index >= recordCount)
        throw std::out_of_range("not exist");
    return (*records)[static_cast<size_t>(index)];
}

// The first match wins when keys repeat; an unknown key gives an empty string.
wxString GetNameOfKey(int key)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    if (records)
        for (const CKeyedRecord& record : *records)
            if (record.GetRecordKey() == key)
                return record.GetRecordName();
    return wxString();
}

bool HasKeyedName(const wxString& name)
{
    std::lock_guard<std::mutex> lock(recordMutex);
    if (records)
        for (const CKeyedRecord& record : *records)
            if (record.GetRecordName() == name)
                return true;
    return false;
}
