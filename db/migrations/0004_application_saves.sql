-- Every save of a pupil's applications first counts itself in his row here: a real write, so
-- his saves run one after the other on one node (the row's lock) and on a Galera cluster (a
-- write-set conflict that certification settles; a locking read alone is not replicated).
CREATE TABLE IF NOT EXISTS gor_applicationsaves (
  usersID INT NOT NULL PRIMARY KEY,
  saves   BIGINT NOT NULL,
  CONSTRAINT fk_applicationsaves_user FOREIGN KEY (usersID) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;
