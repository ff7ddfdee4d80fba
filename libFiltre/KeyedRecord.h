#pragma once
// A process-wide list of keyed records guarded by one mutex.
#include <vector>
#include <wx/string.h>

class CKeyedRecord
{
public:
    wxString GetThirdText() const { return thirdText; }
    void SetThirdText(const wxString& value) { thirdText = value; }
    int GetNumber() const { return number; }
    void SetNumber(int value) { number = value; }
    int GetRecordKey() const { return recordKey; }
    void SetRecordKey(int value) { recordKey = value; }
    wxString GetRecordName() const { return recordName; }
    void SetRecordName(const wxString& value) { recordName = value; }
    wxString GetLastText() const { return lastText; }
    void SetLastText(const wxString& value) { lastText = value; }
    int GetLastNumber() const { return lastNumber; }
    void SetLastNumber(int value) { lastNumber = value; }

private:
    // Part of the record, though nothing reads them.
    [[maybe_unused]] int first = 0;
    [[maybe_unused]] int second = 0;
    [[maybe_unused]] int third = 0;
    [[maybe_unused]] int fourth = 0;
    wxString firstText;
    wxString secondText;
    wxString thirdText;
    int recordKey = -1;
    int number = -1;
    wxString recordName;
    wxString lastText;
    int lastNumber = 0;
};

// Takes the list over; the old records are released outside the lock.
void SetKeyedRecordList(std::vector<CKeyedRecord>* list);
int GetKeyedRecordCount();
// Throws std::out_of_range("not exist") for an index outside the list.
CKeyedRecord GetKeyedRecord(int index);
wxString GetNameOfKey(int key);
bool HasKeyedName(const wxString& name);
