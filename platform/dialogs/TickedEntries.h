#pragma once
// A dialog whose list of entries the user ticks before confirming (the page
// choice of a document). It draws its entries itself, so a dialog script
// (the GUI test harness) reaches them through this, as the user's clicks
// would.
namespace Lumivex::Platform
{
class TickedEntries
{
public:
    virtual ~TickedEntries() = default;
    virtual int GetEntryCount() const = 0;
    virtual void SetEntryTicked(int entry, bool ticked) = 0;
    // As the dialog's OK.
    virtual void ConfirmTicks() = 0;
};
}
