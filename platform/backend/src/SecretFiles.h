// The data folder holds the seed's passwords, the issued tokens and the
// signing keys: the folder is its owner's alone (0700), and every file of
// it that holds a secret is owner-only (0600) from the moment it exists.
//
// Threads: free functions; WriteSecretFile from any thread (one path is
// written by one owner at a time).
#pragma once

#include <string>

namespace backend {

// Makes dataDir when missing and closes it to its owner, and each secret
// file an older run left readable by others.
bool CloseDataFolder(const std::string& dataDir, std::string* error);

// bytes into path through a temporary file created 0600 and a rename, so
// that no reader ever sees the file open to others or half written.
bool WriteSecretFile(const std::string& path, const std::string& bytes, std::string* error);

// A fresh secret for the control routes, written into dataDir.
bool WriteAdminSecret(const std::string& dataDir, std::string* secret, std::string* error);

} // namespace backend
