// Readers of the server's answers. Answers are untrusted: a reader either
// returns a well-formed record or throws BadAnswer, never anything between.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "library/account.h"
#include "library/json.h"
#include "library/library_item.h"
#include "protocol/item_id.h"

namespace kantholz::library {

class BadAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ids go into request paths and file names: only the server's own form is taken.
using protocol::isItemId;

// One entry of the change list (also the body of a 409 answer).
struct ProjectSummary {
  std::string id;
  ItemKind kind = ItemKind::File;
  std::int64_t revision = 0;
  bool deleted = false;
};

struct ChangeList {
  std::vector<ProjectSummary> projects;
  std::int64_t now = 0;  // the cursor for the next pull
  bool more = false;     // one page of several: the next follows from `now`
};

ChangeList readChangeList(const Json& data);
ProjectSummary readSummary(const Json& data);
// One item in full (GET /api/projects/{id}); its id must be `expectedId`. A
// picture that is not a bounded WebP or JPEG data URL is dropped.
LibraryItem readServerProject(const Json& data, std::string_view expectedId);
// The new revision of an accepted upload.
std::int64_t readRevision(const Json& data);

AccountUser readUser(const Json& data);

struct SignInAnswer {
  std::string token;
  AccountUser user;
};
SignInAnswer readSignIn(const Json& data);

struct AccountAnswer {
  AccountUser user;
  std::vector<DeviceSession> sessions;
};
AccountAnswer readAccount(const Json& data);

}  // namespace kantholz::library
