/*
 * Defines the global address, which MenuItem34Click opens only as http or https.
 */
#include "webpage.h"

QString WebPageAddress = QStringLiteral("https://github.com/corvanta/valmo");
