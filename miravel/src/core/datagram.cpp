#include "core/datagram.h"

#include "core/report_values.h"
#include "core/text16.h"

#include <algorithm>

namespace miravel
{

ReporterIdentity DrawReporterIdentity(uint32_t tickMs, uint32_t unixSeconds, uint32_t processId)
{
    ReporterIdentity id;
    id.observationDomain = tickMs ^ processId;
    uint32_t x = (tickMs ^ unixSeconds) ^ (processId << 16);
    if (x == 0)
        x = 0x12345678;
    for (uint8_t &b : id.instance) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return id;
}

namespace
{

constexpr uint16_t kSenderTemplateId = 0x0135;
constexpr uint16_t kReceiverTemplateId = 0x0133;

// Template set (sender record fields) and options template set (receiver
// record fields, the first one its scope), the same in every message.
// Enterprise elements carry the report service's enterprise number 30351.
constexpr uint8_t kTemplateSets[] = {
    // template set: id 2, length 60; template 0x0135 with 7 fields
    0x00, 0x02, 0x00, 0x3C, 0x01, 0x35, 0x00, 0x07, 0x80, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x76,
    0x8F,                                           // sender callsign, variable
    0x00, 0x96, 0x00, 0x04,                         // flowStartSeconds
    0x80, 0x05, 0x00, 0x04, 0x00, 0x00, 0x76, 0x8F, // frequency
    0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x76, 0x8F, // signal-to-noise
    0x80, 0x0A, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, // mode, variable
    0x80, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, // sender locator, variable
    0x80, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x76, 0x8F, // information source flags
    // options template set: id 3, length 52; template 0x0133, 5 fields, 1 scope field
    0x00, 0x03, 0x00, 0x34, 0x01, 0x33, 0x00, 0x05, 0x00, 0x01, 0x80, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x76,
    0x8F,                                           // receiver callsign, variable (scope)
    0x80, 0x04, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, // receiver locator, variable
    0x80, 0x0C, 0x00, 0x08, 0x00, 0x00, 0x76, 0x8F, // instance bytes
    0x80, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, // decoding software, variable
    0x80, 0x09, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, // antenna, variable
    0x00, 0x00,                                     // padding
};
static_assert(sizeof(kTemplateSets) == 112);

// Appends big-endian fields to the message buffer. The largest message the
// slots allow stays far below the buffer, so no write is ever cut.
class Writer
{
  public:
    explicit Writer(ReporterDatagram &buf) : buf_(buf) {}

    size_t size() const { return pos_; }
    void U8(uint8_t v) { buf_[pos_++] = v; }
    void U16(uint16_t v)
    {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v >> 16));
        U16(uint16_t(v));
    }
    void Bytes(const uint8_t *p, size_t n)
    {
        std::copy_n(p, n, buf_.begin() + pos_);
        pos_ += n;
    }
    void PutU16At(size_t at, uint16_t v)
    {
        buf_[at] = uint8_t(v >> 8);
        buf_[at + 1] = uint8_t(v);
    }
    // Variable-length text: one length byte (0..254) and the UTF-8 bytes.
    void Text(std::u16string_view text)
    {
        char utf8[255];
        const size_t n = Utf16ToUtf8(text, utf8, sizeof utf8);
        U8(uint8_t(n));
        Bytes(reinterpret_cast<const uint8_t *>(utf8), n);
    }
    // Opens a data set; returns where it starts, for CloseSet.
    size_t OpenSet(uint16_t setId)
    {
        const size_t start = pos_;
        U16(setId);
        U16(0);
        return start;
    }
    // Pads the set to a multiple of 4 bytes and writes its length.
    void CloseSet(size_t start)
    {
        while (pos_ % 4 != 0)
            U8(0);
        PutU16At(start + 2, uint16_t(pos_ - start));
    }

  private:
    ReporterDatagram &buf_;
    size_t pos_ = 0;
};

} // namespace

size_t BuildReporterDatagram(const ReporterReport &report, const ReporterIdentity &id, ReporterDatagram &out)
{
    const ReporterRemoteList &remote = *report.remote;
    const ReporterLocalList &local = *report.local;
    Writer w(out);

    // Message header; the length is written at the end.
    w.U16(10);
    w.U16(0);
    w.U32(static_cast<uint32_t>(report.nowUnix));
    w.U32(0); // sequence number: no running count is kept
    w.U32(id.observationDomain);

    w.Bytes(kTemplateSets, sizeof kTemplateSets);

    const size_t receiver = w.OpenSet(kReceiverTemplateId);
    w.Text(local.stationCallsign.view());
    w.Text(local.myGridsquare.view());
    w.Bytes(id.instance.data(), id.instance.size());
    w.Text(ReporterSoftwareText(local.programId.view(), local.programVersion.view()).view());
    w.Text(local.myAntenna.view());
    w.CloseSet(receiver);

    const size_t sender = w.OpenSet(kSenderTemplateId);
    w.Text(remote.call.view());
    w.U32(ReporterTime(remote.qsoDate.view(), remote.timeOn.view(), report.nowUnix));
    w.U32(report.freqHz);
    w.U8(ReporterSnrByte(remote.snr.view()));
    w.Text(remote.mode.view());
    w.Text(remote.gridsquare.view());
    w.U8(uint8_t(report.flags & 7));
    w.CloseSet(sender);

    w.PutU16At(2, uint16_t(w.size()));
    return w.size();
}

} // namespace miravel
