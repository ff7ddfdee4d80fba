/*
 * Carries one criterion's number, category number and label as plain values; the setters store
 * what they are given unchecked, and a new object has zero numbers and an empty label.
 */
#pragma once
// One criteria row of the catalogue.
#include <wx/string.h>

class CCriteria
{
public:
    CCriteria() = default;

    int GetNumCriteria() const { return NumCriteria; }
    int GetNumCategorie() const { return NumCategorie; }
    wxString GetLibelle() const { return Libelle; }
    void SetNumCriteria(int value) { NumCriteria = value; }
    void SetNumCategorie(int value) { NumCategorie = value; }
    void SetLibelle(const wxString& value) { Libelle = value; }

private:
    int NumCriteria = 0;
    int NumCategorie = 0;
    wxString Libelle;
};
