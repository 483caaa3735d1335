#pragma once
// A backup of a region (arm-server --backup DIR) and its restore (--restore DIR).
//
// DIR (mode 0700, every file in it 0600) holds database.sql (mariadb-dump --single-transaction
// of the settings' database), settings/ (the settings files read), appeals/ (the stored appeals)
// and docroot/<folder>/ (the private folders of the document root: the pupils' works), and
// MANIFEST.sha256, the SHA-256 of every other file in the format of sha256sum, so that
// "sha256sum -c MANIFEST.sha256" in DIR checks the backup.
#include <filesystem>
#include <ostream>

#include "database.h"
#include "settings.h"

namespace arm::server {

// Writes the backup into DIR, which must not exist or be empty; the dump is taken first, the
// files after it, so that a record of the dump never lacks its file (an appeal uploaded in
// between is a file without a record, which --check reports). On failure nothing is left in
// DIR. Throws with the reason.
void backupRegion(const Settings& settings, const std::filesystem::path& dir, std::ostream& report);

// Restores a backup into the settings' database, which must hold no table, and folders, which
// must hold no file: every file is checked against the manifest before anything is written;
// only the files the manifest lists are restored, each in its folder. The settings files are
// the admin's to put back first (they name the database, the folders and link_secret).
void restoreRegion(const Settings& settings, db::Connection& connection,
                   const std::filesystem::path& dir, std::ostream& report);

}  // namespace arm::server
