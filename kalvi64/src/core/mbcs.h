// CMBCS: the lead bytes of a double-byte character set, by Windows charset
// number: 128 Shift-JIS (code page 932), 129 Korean (949), 130 Johab (1361),
// 134 simplified Chinese (936), 136 traditional Chinese (950); 0, 2 and
// every other charset map to Windows-1252, which has none. The tables are
// built in; no process-wide code page is switched.
#pragma once

#include <memory>

// The code page of a Windows charset number.
int CharsetCodePage(int charset);
// 256 entries, 1 where the byte is a lead byte of the charset's code page.
const unsigned char *LeadByteTable(int charset);

class CMBCS
{
  public:
    CMBCS() = default;

    void Create(unsigned char charset); // builds the lead-byte table of the charset
    int IsLead(unsigned char c) const { return m_pLead ? m_pLead[c] : 0; }

    std::unique_ptr<unsigned char[]> m_pLead; // null until the first Create
    int m_Charset = 0;
};
