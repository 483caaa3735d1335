-- A login is a mail address, the same address whatever its letter case: each account gets the
-- lower-cased login as a key, unique within a role, so that no second account can be made for
-- another spelling. Accounts that already differ by letter case alone are marked as twins and
-- keep no key: they stay apart, each logging in with its exact spelling, and are listed below
-- for the administrator.
ALTER TABLE gor_users ADD COLUMN IF NOT EXISTS caseTwin TINYINT NOT NULL DEFAULT 0 AFTER email;

UPDATE gor_users u
  JOIN (SELECT LOWER(email) COLLATE utf8mb4_bin AS login, roleID FROM gor_users
        GROUP BY LOWER(email) COLLATE utf8mb4_bin, roleID HAVING COUNT(*) > 1) twins
    ON LOWER(u.email) COLLATE utf8mb4_bin = twins.login AND u.roleID = twins.roleID
  SET u.caseTwin = 1;

ALTER TABLE gor_users
  ADD COLUMN IF NOT EXISTS loginKey VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin
    AS (IF(caseTwin = 0, LOWER(email), NULL)) PERSISTENT AFTER caseTwin,
  ADD UNIQUE KEY IF NOT EXISTS login_key (loginKey, roleID);

-- Confirmation codes and recoveries are limited per client address as well.
ALTER TABLE gor_confirmcodes
  ADD COLUMN IF NOT EXISTS address VARCHAR(64) NOT NULL DEFAULT '',
  ADD KEY IF NOT EXISTS address_created (address, created);
ALTER TABLE gor_recoveries
  ADD COLUMN IF NOT EXISTS address VARCHAR(64) NOT NULL DEFAULT '',
  ADD KEY IF NOT EXISTS address_created (address, created);

SELECT CONCAT('accounts told apart by letter case alone, each logging in with its exact spelling: ',
              id, ' ', email, ' (role ', roleID, ')')
  FROM gor_users WHERE caseTwin = 1 ORDER BY LOWER(email), id;
