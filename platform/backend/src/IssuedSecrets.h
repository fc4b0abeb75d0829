#pragma once

#include "Router.h"
#include "SeedData.h"

#include <string>
#include <vector>

namespace backend {

// Every secret value the stand-in hands out in this run (session tokens,
// tickets, signatures, storage credentials, the character service's token)
// and the seed's passwords (as typed and as the client sends them), so that
// a test can look for each of them in what the clients wrote.
//
//  GET /_backend/issued_secrets  -> {"secrets": [text, ...]} in the order first issued.
//
// Threads: Remember and the route from any thread, under one lock.
namespace IssuedSecrets {

// Returns the value, so an issuing line stays one expression.
const std::string& Remember(const std::string& value);
void RememberSeed(const SeedData& seed);
std::vector<std::string> All();
void Register(Router& router);

} // namespace IssuedSecrets

} // namespace backend
