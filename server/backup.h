// `kantholz-server backup`: a consistent copy of the SQLite database, taken
// while the server may be running.
#pragma once

#include <string>

namespace kantholz::server {

// Copies the database of `dbUrl` ("sqlite:PATH") to `target` with SQLite's
// online backup, into a file of mode 0600 beside the target that replaces it
// only once complete. Returns the number of database pages copied. Throws
// std::runtime_error with a German message.
int backupDatabase(const std::string& dbUrl, const std::string& target);

}  // namespace kantholz::server
