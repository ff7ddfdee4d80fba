#pragma once

// Base of every filter's parameter record. Records are made with new by a
// filter's factory and deleted by their owner through this destructor.
class CEffectParameter
{
public:
    virtual ~CEffectParameter() = default;

    // Raised by the free-rotation filter when its angle changed; every factory
    // starts it lowered.
    bool changed = false;
};
