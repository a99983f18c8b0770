#pragma once
// The terminal's subaddress table. Every buffer is addressed by pa = kind * 32 +
// subaddress (kind 0 receive, 1 transmit, 2 broadcast receive; pa 0..95). Besides the data
// the table is the signal hub between the subaddress editor and the running terminal:
// neither holds a pointer to the other.

#include "framework/io/metadata.h"

#include <QObject>

class PAConfig : public QObject, public mko::io::ISerializableImpl<PAConfig, mko::io::ISerializableImplBase> {
    Q_OBJECT

public:
    static constexpr int kKinds = 3;
    static constexpr int kSubaddresses = 32;
    static constexpr int kBuffers = kKinds * kSubaddresses; // 96
    static constexpr int kWords = 32;
    enum Kind { kReceive = 0, kTransmit = 1, kBroadcastReceive = 2 };

    static bool is_valid_pa(int pa) { return pa >= 0 && pa < kBuffers; }
    static int kind_of(int pa) { return pa / kSubaddresses; }
    static int subaddress_of(int pa) { return pa % kSubaddresses; }

    // The defaults below; the transmit words are cleared too.
    PAConfig();

    // Every field but `sndBuf` back to its default: all legal, nothing busy, rule 0, counts
    // 0, curPA 0, received words and counts 0. A file without `sndBuf` keeps the words held.
    void before_load() override;
    // Reads, then checks what was read (check_read_values).
    void deserialize(mko::io::IArchiveNode& node) override;
    // Refuses (mko::io::number_out_of_range, naming the element) a buffer index beyond
    // 0..95, a word-count rule beyond 0..3 and a word count beyond 1..32 (0: none given):
    // the editor and the running terminal index tables with them and hand the counts to the
    // adapter library. A shown buffer of a mode-command subaddress, which the editor cannot
    // show, becomes receive subaddress 1. A configuration read from a file without this
    // table is checked the same way, so that whatever was read is saved as it reads back.
    void check_read_values();

    // Whether commands to the buffer pa are legal (its buffer is in use); false outside 0..95.
    bool state(int pa) const { return is_valid_pa(pa) && statePA[kind_of(pa)][subaddress_of(pa)]; }
    bool paState(int pa) const { return state(pa); }
    // Whether every word count of pa is legal under its rule.
    bool allCountsLegal(int pa) const;

    // Copies every field, `rcvCount` included, from another table; no signal.
    void copy_from(const PAConfig& other);

    bool statePA[kKinds][kSubaddresses];
    bool busy[kBuffers];
    int curPA;
    int illegType[kBuffers]; // 0 any count, 1 only `center`, 2 `left`..`right`, 3 the set `pWCount`
    int center[kBuffers];
    int left[kBuffers];
    int right[kBuffers];
    bool pWCount[kBuffers][kWords]; // [pa][i]: the count i + 1 is legal (i = 31: 32 words)
    int rcvCount[kBuffers];         // not saved: words last read into the `rcvBuf` row
    unsigned short rcvBuf[kBuffers][kWords];
    unsigned short sndBuf[kSubaddresses][kWords];

signals:
    void viewChanged(int pa, bool legal);
    void wordCountChanged(int pa);
    void pWCountChanged();
    void updateBufferView(int pa);
    void rtAddrChanged(int address);
    void heEditingFinished();
    void setHEReadonly(bool readonly);
    void setHEBuffer(int pa, int first_word, int word_count);
};

mko::io::IMetaobject* instance(const PAConfig*);

// Builds the "PAConfig" metaobject at start-up.
void PAConfig_metaobject_registrar();
