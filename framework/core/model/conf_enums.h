#pragma once
// The enumerations of the communication configuration, declared to Qt's meta-object
// system so that they travel in signals and slots, with the names the record uses.

#include "framework/io/types.h"

#include <QObject>

class Conf : public QObject {
    Q_OBJECT

public:
    // Adapter clock.
    enum Freq { Freq16MHz = 0, Freq12MHz = 1, Freq24MHz = 2, Freq48MHz = 3 };
    Q_ENUM(Freq)

    // Mask of the clocks an adapter offers: bit n stands for the Freq value n.
    enum AvailableFreq {
        AvailableFreq16MHz = 1,
        AvailableFreq12MHz = 2,
        AvailableFreq24MHz = 4,
        AvailableFreq48MHz = 8,
        AvailableFreqAll = 15,
    };
    Q_ENUM(AvailableFreq)

    // Memory the adapter works in.
    enum RamLocation { RamOnCrystal = 0, RamOnBoard = 1 };
    Q_ENUM(RamLocation)

    // Time-tag resolution. The numbers are bits 7-9 of the adapter's register word and are
    // combined into it as they are: 2 us is 0x280, not 5.
    enum TimeQuant {
        TimeQuant_2usec = 0x280,
        TimeQuant_4usec = 0x200,
        TimeQuant_8usec = 0x180,
        TimeQuant_16usec = 0x100,
        TimeQuant_32usec = 0x80,
        TimeQuant_64usec = 0,
    };
    Q_ENUM(TimeQuant)

    // Response time-out, bits 9-10 of the adapter's register word.
    enum Timeout {
        Timeout_18_5usec = 0,
        Timeout_22_5usec = 0x200,
        Timeout_50_5usec = 0x400,
        Timeout_130usec = 0x600,
    };
    Q_ENUM(Timeout)

private:
    Conf() = default; // exists only to declare the enumerations
};

// Whether the mask offers the clock.
inline bool is_freq_offered(Conf::AvailableFreq mask, Conf::Freq freq)
{
    return freq >= 0 && freq < 4 && (static_cast<int>(mask) >> freq & 1) != 0;
}

// Registers the enumerations as Qt meta-types, for queued connections.
void register_conf_metatypes();

MKO_ENUM_NAMES(Conf::Freq, {0, "Freq16MHz"}, {1, "Freq12MHz"}, {2, "Freq24MHz"}, {3, "Freq48MHz"});
// The record names memory by where it is, not by the enumerator.
MKO_ENUM_NAMES(Conf::RamLocation, {0, "Internal"}, {1, "External"});
MKO_ENUM_NAMES(Conf::TimeQuant, {0x280, "TimeQuant_2usec"}, {0x200, "TimeQuant_4usec"}, {0x180, "TimeQuant_8usec"},
               {0x100, "TimeQuant_16usec"}, {0x80, "TimeQuant_32usec"}, {0, "TimeQuant_64usec"});
MKO_ENUM_NAMES(Conf::Timeout, {0, "Timeout_18_5usec"}, {0x200, "Timeout_22_5usec"}, {0x400, "Timeout_50_5usec"},
               {0x600, "Timeout_130usec"});
