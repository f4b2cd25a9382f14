#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace kavrel {

// DES and two-key triple DES on one 8-byte block. The caller fills Key1/Key2, calls
// InitKey(), puts the block in Message and runs one operation; the result replaces
// Message. An operation that cannot run (keys not derived yet, Message shorter than
// 8 bytes) leaves Message as it was.
class TripleDES {
public:
    QByteArray Key1;
    QByteArray Key2;
    QByteArray Message;

    // Derives the round keys of both keys; a key that is not 8 bytes becomes 8 blanks.
    void InitKey();

    void Encrypt1();
    void Decrypt1();
    // E(K1) D(K2) E(K1) and its inverse.
    void Encrypt3();
    void Decrypt3();

private:
    // Blocks and keys are 64-bit numbers, bit 1 of DES being the most significant bit.
    using RoundKeys = std::array<quint64, 16>;
    static RoundKeys roundKeys(quint64 key);
    static quint64 crypt(quint64 block, const RoundKeys &keys, bool decrypt);

    bool takeBlock(quint64 *block) const;
    void putBlock(quint64 block);

    RoundKeys m_keys1{};
    RoundKeys m_keys2{};
    bool m_ready = false;
};

} // namespace kavrel
