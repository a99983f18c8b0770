#pragma once
// The VXI instruments of this computer, found through VISA once, when the device
// manager is created. Without VISA, or when VISA fails, the list holds what was found
// before the failure and nobody is told: instruments are an extra.

#include "framework/core/visa_instrument_definition.h"

#include <memory>
#include <vector>

// The kind of an instrument by its VXI manufacturer id and model code (only the low
// 12 bits of the code count); 0 for instruments the program does not know.
int instrument_kind_of(unsigned manufacturer_id, unsigned model_code);

class TInstrumentsList {
public:
    TInstrumentsList();
    ~TInstrumentsList();
    TInstrumentsList(const TInstrumentsList&) = delete;
    TInstrumentsList& operator=(const TInstrumentsList&) = delete;

    unsigned count() const { return static_cast<unsigned>(definitions_.size()); }
    // Null when the position is not below count().
    VISAInstrumentDefinition* get(unsigned position) const;
    // Device simulation adds its instruments by hand.
    void add(int kind, int mainframe, int slot);

private:
    void discover();

    std::vector<std::unique_ptr<VISAInstrumentDefinition>> definitions_;
};
