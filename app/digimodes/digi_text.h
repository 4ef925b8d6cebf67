// The text rules of the digital modes window that do not depend on its
// controls: how received characters build the receive terminal, and which
// character of the transmit buffer goes to the engine next.
#pragma once

#include <QString>

// Applies received characters to the terminal's text, whose line break is
// "\n": a line feed is dropped, a carriage return becomes a line break and
// a backspace removes the last character (a line break counts as one).
void RxTextApply(QString &terminal, const QString &received);

// The transmit buffer as the engine consumes it, one character per request.
// The buffer's line break is "\n" and goes to the engine as a carriage
// return, as the operator's Enter does.
class TTxFeed
{
  public:
    void SetText(const QString &text)
    {
        FText = text;
        TxSentPos = 0;
    }
    const QString &Text() const { return FText; }
    // The next character to hand over, empty at the end of the buffer; the
    // position advances past it.
    QString Next();
    int TxSentPos = 0;

  private:
    QString FText;
};

// The WAV file that the modem verbs read: 16-bit PCM at 11025 Hz, mono or
// stereo. False with the reason in Spanish.
bool CheckModemWav(const QString &path, qint64 &frames, QString &error);
