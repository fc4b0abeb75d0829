// The key to the stand-in's own control routes (every path under
// "/_backend/"): the stand-in writes a fresh one into its data folder at each
// start (owner-only), and whoever drives it as its owner (the demo, the
// tests, the benchmarks) reads it there and sends it in one header. Another
// account of the machine reaches loopback too, but not the data folder.
// The file holds the header line itself ("X-Tavlo-Admin: <secret>"), so
// that curl sends it with "-H @file", off the command line.
//
// Threads: free functions without state.
#pragma once

#include <fstream>
#include <string>

namespace standin {

// The file below the data folder and the request header that carries it.
inline constexpr char kAdminSecretFile[] = "admin-secret";
inline constexpr char kAdminSecretHeader[] = "X-Tavlo-Admin";
inline constexpr char kAdminRoutePrefix[] = "/_backend/";

// The secret of the stand-in running on dataDir; empty when there is none
// (not started, or not ours to read).
inline std::string ReadAdminSecret(const std::string& dataDir)
{
    std::ifstream in(dataDir + "/" + kAdminSecretFile, std::ios::binary);
    std::string line;
    std::getline(in, line);
    const std::string name = std::string(kAdminSecretHeader) + ": ";
    return line.rfind(name, 0) == 0 ? line.substr(name.size()) : std::string();
}

// The file's text for a secret.
inline std::string AdminSecretLine(const std::string& secret)
{
    return std::string(kAdminSecretHeader) + ": " + secret + "\n";
}

} // namespace standin
