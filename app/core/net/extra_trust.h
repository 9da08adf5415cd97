#pragma once

#include <QString>

namespace mosswick {

// A PEM file of certificate authorities to trust beside the system's (MOSSWICK_EXTRA_CA_FILE);
// development and test builds only, empty in a release build, like the address overrides.
QString extraCaFile();

// Adds the certificate authorities in extraCaFile() to the default TLS configuration
// that every later request and socket starts from, so that a development or test build can talk
// to a stand-in service under its own throw-away CA. Nothing to do (true) when no file is named;
// false, with the reason on the console, when the file holds no certificate. Call it before the
// first connection.
bool trustExtraCertificateAuthorities();

} // namespace mosswick
