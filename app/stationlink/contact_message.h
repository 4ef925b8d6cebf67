// The LOG message by which a station passes a contact it added on to the
// other stations of the link.
#pragma once

#include "logcore/contact.h"

#include <QString>

// The sync message: "<COMMAND:3>Log " and one field "parameters" whose value
// is BAND, CALL, FREQ, MODE, SUBMODE (only when there is one), QSO_DATE
// ("yyyymmdd"), TIME_ON ("hhnn"), RST_SENT and RST_RCVD (the reports alone),
// GRIDSQUARE, OPERATOR, MATRI, COMMENT and "<EOR>".
QString MensajeSincroAlta(const TContacto &c);
