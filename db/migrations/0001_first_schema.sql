-- The organisation's database as the participant workstation and its data service use it.
-- Every table carries the prefix gor_. Role 4 is the participant.
SET NAMES utf8mb4;
SET default_storage_engine = InnoDB;

-- Reference data ------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS gor_areas (
  id   INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_schools (
  id       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  area_id  INT NOT NULL,
  name     VARCHAR(250) NOT NULL,
  fullname VARCHAR(250) NOT NULL,
  isActive INT NOT NULL DEFAULT 1,
  KEY area_active (area_id, isActive),
  CONSTRAINT fk_schools_area FOREIGN KEY (area_id) REFERENCES gor_areas (id)
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_periods (
  id        INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name      VARCHAR(30) NOT NULL,       -- the school year, e.g. "2026-2027"
  year      INT NOT NULL,               -- the year printed on documents
  active    INT NOT NULL DEFAULT 0,     -- exactly one row is the current period
  dateStart DATETIME NOT NULL,          -- applications are accepted from ...
  dateEnd   DATETIME NOT NULL           -- ... until this moment, both ends included
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_educationallist (
  id               INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  nameEdu          VARCHAR(255) NOT NULL,
  isActive         INT NOT NULL DEFAULT 1,
  ElementarySchool INT NOT NULL DEFAULT 0,
  PrefixEncrypt    VARCHAR(20) NOT NULL DEFAULT ''  -- prefix of the original works' file names
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_levelolimp (
  id        INT NOT NULL PRIMARY KEY,
  nameLevel VARCHAR(16) NOT NULL
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_statusparticipant (
  id         INT NOT NULL PRIMARY KEY,
  nameStatus VARCHAR(32) NOT NULL
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_userstypedoc (
  id      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  nameDoc VARCHAR(20) NOT NULL
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_usersmentortype (
  id         INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  namementor VARCHAR(32) NOT NULL
) DEFAULT CHARSET = utf8mb4;

-- Accounts ------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS gor_users (
  id            INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  roleID        INT NOT NULL,
  surname       VARCHAR(64) NOT NULL DEFAULT '',
  name          VARCHAR(64) NOT NULL DEFAULT '',
  patronymic    VARCHAR(64) NOT NULL DEFAULT '',
  phone         VARCHAR(32) NOT NULL DEFAULT '',
  email         VARCHAR(128) NOT NULL,
  password      VARCHAR(256) NOT NULL,
  areaID        INT NULL,
  schoolID      INT NULL,
  dateCreate    DATETIME NULL,
  dateLastEnter DATETIME NULL,
  isActive      INT NOT NULL DEFAULT 1,
  KEY email_role (email, roleID),
  KEY school (schoolID)
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_users4add (
  id             INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  usersID        INT NOT NULL,
  citizenship    VARCHAR(32) NOT NULL DEFAULT '',
  gender         INT NOT NULL DEFAULT 0,
  classStudy     INT NOT NULL DEFAULT 0,
  birthday       DATE NULL,
  snils          VARCHAR(32) NOT NULL DEFAULT '',
  INN            VARCHAR(32) NOT NULL DEFAULT '',
  usersTypeDocID INT NOT NULL DEFAULT 1,
  seriesDoc      VARCHAR(16) NOT NULL DEFAULT '',
  numberDoc      VARCHAR(16) NOT NULL DEFAULT '',
  issuedData     DATE NULL,
  issued         VARCHAR(128) NOT NULL DEFAULT '',
  ovz            INT NOT NULL DEFAULT 0,
  UNIQUE KEY one_per_user (usersID),
  CONSTRAINT fk_users4add_user FOREIGN KEY (usersID) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;

-- Olympiad participation ----------------------------------------------------------------------

-- An application of the pupil for an olympiad of a period (written by the pupil).
CREATE TABLE IF NOT EXISTS gor_userseducation (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  usersID         INT NOT NULL,
  educationListID INT NOT NULL,
  periodsID       INT NOT NULL,
  classPart       INT NOT NULL DEFAULT 0,
  UNIQUE KEY one_per_olympiad (usersID, educationListID, periodsID),
  CONSTRAINT fk_ue_user FOREIGN KEY (usersID) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_ue_edu FOREIGN KEY (educationListID) REFERENCES gor_educationallist (id),
  CONSTRAINT fk_ue_period FOREIGN KEY (periodsID) REFERENCES gor_periods (id)
) DEFAULT CHARSET = utf8mb4;

-- A mentor named for one application; a fresh row carries only user, olympiad and period,
-- so its type defaults to an existing mentor type (id 1).
CREATE TABLE IF NOT EXISTS gor_usersmentor (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  UsersID           INT NOT NULL,
  educationListID   INT NOT NULL,
  periodsID         INT NOT NULL,
  usersmentortypeID INT NOT NULL DEFAULT 1,
  surname           VARCHAR(32) NOT NULL DEFAULT '',
  name              VARCHAR(32) NOT NULL DEFAULT '',
  patronymic        VARCHAR(32) NOT NULL DEFAULT '',
  placeOfwork       VARCHAR(128) NOT NULL DEFAULT '',
  postWork          VARCHAR(64) NOT NULL DEFAULT '',
  phone             VARCHAR(32) NOT NULL DEFAULT '',
  email             VARCHAR(128) NOT NULL DEFAULT '',
  KEY user_period (UsersID, periodsID),
  CONSTRAINT fk_um_user FOREIGN KEY (UsersID) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_um_edu FOREIGN KEY (educationListID) REFERENCES gor_educationallist (id),
  CONSTRAINT fk_um_period FOREIGN KEY (periodsID) REFERENCES gor_periods (id)
) DEFAULT CHARSET = utf8mb4;

-- A participation of the pupil in one stage of an olympiad (kept by the organisers):
-- stage level 3 is the regional stage; status 4 participant, 7 winner, 10 prize-winner.
CREATE TABLE IF NOT EXISTS gor_application (
  id                  INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  userID              INT NOT NULL,
  educationlListID    INT NOT NULL,
  periodID            INT NOT NULL,
  levelolimpID        INT NOT NULL,
  statusparticipantID INT NOT NULL DEFAULT 4,
  classStudy          INT NOT NULL DEFAULT 0,
  schoolID            INT NULL,
  result              DOUBLE NULL,
  UNIQUE KEY one_per_stage (userID, educationlListID, periodID, levelolimpID),
  KEY rating (educationlListID, levelolimpID, periodID),
  CONSTRAINT fk_app_user FOREIGN KEY (userID) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_app_edu FOREIGN KEY (educationlListID) REFERENCES gor_educationallist (id),
  CONSTRAINT fk_app_period FOREIGN KEY (periodID) REFERENCES gor_periods (id),
  CONSTRAINT fk_app_level FOREIGN KEY (levelolimpID) REFERENCES gor_levelolimp (id),
  CONSTRAINT fk_app_status FOREIGN KEY (statusparticipantID) REFERENCES gor_statusparticipant (id)
) DEFAULT CHARSET = utf8mb4;

-- Testing -------------------------------------------------------------------------------------

-- A test of a direction (olympiad). Pupils take it between dateStart and dateEnd; its
-- results are shown to the pupil only after dateEnd, when the test is over in the region.
CREATE TABLE IF NOT EXISTS gor_themelearning (
  Id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  BodyTheme         VARCHAR(250) NOT NULL,
  educationallistID INT NOT NULL,
  duration          INT NOT NULL DEFAULT 0,   -- minutes
  LimitTime         INT NOT NULL DEFAULT 0,   -- 1: the test is timed
  isActive          INT NOT NULL DEFAULT 1,
  dateStart         DATETIME NOT NULL,
  dateEnd           DATETIME NOT NULL,
  CONSTRAINT fk_theme_edu FOREIGN KEY (educationallistID) REFERENCES gor_educationallist (id)
) DEFAULT CHARSET = utf8mb4;

-- Kinds: 1 free answer, 2 one right answer, 3 several right answers.
CREATE TABLE IF NOT EXISTS gor_questions (
  Id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  IdThemeLearning   INT NOT NULL,
  IdTypeOfQuestions INT NOT NULL,
  BodyQuestion      TEXT NOT NULL,            -- HTML
  sortOrder         INT NOT NULL DEFAULT 0,
  KEY theme_order (IdThemeLearning, sortOrder, Id),
  CONSTRAINT fk_question_theme FOREIGN KEY (IdThemeLearning) REFERENCES gor_themelearning (Id)
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_answers (
  Id          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idQuestion  INT NOT NULL,
  rightAnswer INT NOT NULL DEFAULT 0,         -- 1: a right answer
  BodyAnswer  VARCHAR(500) NOT NULL,
  sortOrder   INT NOT NULL DEFAULT 0,
  KEY question_order (idQuestion, sortOrder, Id),
  CONSTRAINT fk_answer_question FOREIGN KEY (idQuestion) REFERENCES gor_questions (Id)
) DEFAULT CHARSET = utf8mb4;

-- Score (0 to 5) of a choice question.
CREATE TABLE IF NOT EXISTS gor_resulttest (
  id               INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  educationlListID INT NOT NULL,
  idThemeLearning  INT NOT NULL,
  idQuestion       INT NOT NULL,
  userId           INT NOT NULL,
  periodID         INT NOT NULL,
  estimate         DOUBLE NOT NULL DEFAULT 0,
  dateCreate       TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY one_per_question (userId, idThemeLearning, idQuestion),
  KEY direction (userId, educationlListID, periodID)
) DEFAULT CHARSET = utf8mb4;

-- Free answer; its score is set later by the experts (NULL until then).
CREATE TABLE IF NOT EXISTS gor_resulttestfreeanswer (
  id               INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  educationlListID INT NOT NULL,
  idThemeLearning  INT NOT NULL,
  idQuestion       INT NOT NULL,
  userId           INT NOT NULL,
  periodID         INT NOT NULL,
  bodyAnswer       TEXT NOT NULL,
  estimate         DOUBLE NULL,
  dateCreate       TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY one_per_question (userId, idThemeLearning, idQuestion),
  KEY direction (userId, educationlListID, periodID)
) DEFAULT CHARSET = utf8mb4;

-- Works and expert conclusions ----------------------------------------------------------------

-- Original works handed in; the PDF is untestedwork/<PrefixEncrypt>_<olympiad>_<period>_<user>_1.PDF.
CREATE TABLE IF NOT EXISTS gor_untestedwork (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  user_id           INT NOT NULL,
  educationallistID INT NOT NULL,
  periodID          INT NOT NULL,
  KEY user_edu (user_id, educationallistID),
  CONSTRAINT fk_untested_user FOREIGN KEY (user_id) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;

-- Checked works returned by the experts; the file is testedwork/<bodyFile>.
CREATE TABLE IF NOT EXISTS gor_testedwork (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  user_id           INT NOT NULL,
  educationallistID INT NOT NULL,
  periodID          INT NOT NULL,
  bodyFile          VARCHAR(255) NOT NULL,
  KEY user_edu (user_id, educationallistID),
  CONSTRAINT fk_tested_user FOREIGN KEY (user_id) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;

-- The tasks of an olympiad's evaluation system.
CREATE TABLE IF NOT EXISTS gor_evalutionsystem (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  educationallistID INT NOT NULL,
  titletask         VARCHAR(20) NOT NULL,
  maxEstimate       DOUBLE NOT NULL DEFAULT 0,
  sortOrder         INT NOT NULL DEFAULT 0,
  KEY edu_order (educationallistID, sortOrder),
  CONSTRAINT fk_eval_edu FOREIGN KEY (educationallistID) REFERENCES gor_educationallist (id)
) DEFAULT CHARSET = utf8mb4;

-- One expert's mark and comment for one task of a pupil's work.
CREATE TABLE IF NOT EXISTS gor_expertestimate (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  user_id           INT NOT NULL,
  educationallistID INT NOT NULL,
  periodID          INT NOT NULL,
  expertID          INT NOT NULL,
  evalutionsystemID INT NOT NULL,
  estimate          DOUBLE NOT NULL DEFAULT 0,
  commentestimate   VARCHAR(500) NOT NULL DEFAULT '',
  UNIQUE KEY one_per_expert (user_id, educationallistID, periodID, evalutionsystemID, expertID),
  CONSTRAINT fk_estimate_user FOREIGN KEY (user_id) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_estimate_task FOREIGN KEY (evalutionsystemID) REFERENCES gor_evalutionsystem (id)
) DEFAULT CHARSET = utf8mb4;

-- Ratings: a published rating of one olympiad's stage in a period; its rows are the stage's
-- participations in gor_application.
CREATE TABLE IF NOT EXISTS gor_reiting (
  id               INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  educationlListID INT NOT NULL,
  periodID         INT NOT NULL,
  levelolimpID     INT NOT NULL,
  isPublished      INT NOT NULL DEFAULT 1,
  UNIQUE KEY one_per_stage (educationlListID, periodID, levelolimpID),
  CONSTRAINT fk_reiting_edu FOREIGN KEY (educationlListID) REFERENCES gor_educationallist (id),
  CONSTRAINT fk_reiting_period FOREIGN KEY (periodID) REFERENCES gor_periods (id)
) DEFAULT CHARSET = utf8mb4;

-- Appeals -------------------------------------------------------------------------------------

-- An appeal with an uploaded file (stored as <user>_<period>_<olympiad>[.ext]).
CREATE TABLE IF NOT EXISTS gor_appeal (
  id          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  usersID     INT NOT NULL,
  periodID    INT NOT NULL,
  educationID INT NOT NULL,
  fileName    VARCHAR(255) NOT NULL DEFAULT '',
  dateCreate  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY user_period_edu (usersID, periodID, educationID),
  CONSTRAINT fk_appeal_user FOREIGN KEY (usersID) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;

-- A claim of the electronic appeal against the mark of one task, and the commission's answer.
CREATE TABLE IF NOT EXISTS gor_appealclaim (
  id                INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  usersID           INT NOT NULL,
  educationID       INT NOT NULL,
  evalutionsystemID INT NOT NULL,
  periodID          INT NOT NULL,
  claim             VARCHAR(500) NOT NULL DEFAULT '',
  answerClaim       TEXT NULL,
  dateCreate        TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE KEY one_per_task (usersID, educationID, evalutionsystemID),
  CONSTRAINT fk_claim_user FOREIGN KEY (usersID) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_claim_task FOREIGN KEY (evalutionsystemID) REFERENCES gor_evalutionsystem (id)
) DEFAULT CHARSET = utf8mb4;

-- The shell -----------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS gor_permissionuser (
  id         INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  MenuItem   VARCHAR(64) NOT NULL DEFAULT '',
  ToolButton VARCHAR(64) NOT NULL DEFAULT '',
  permission INT NULL,                      -- 0 or empty: switched off
  roleID     INT NOT NULL,
  KEY role (roleID)
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_advertisement1 (
  id          INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  isActive    INT NOT NULL DEFAULT 0,
  BodyAdv     MEDIUMTEXT NOT NULL,           -- RTF in 7-bit characters
  ColorCanvas INT NOT NULL DEFAULT 16777215, -- 0x00BBGGRR
  roleID      INT NOT NULL
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_updatearm (
  id      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  Version VARCHAR(64) NOT NULL,
  roleID  INT NOT NULL
) DEFAULT CHARSET = utf8mb4;

-- The data service's own tables ----------------------------------------------------------------

-- Sessions: the token is kept only as its SHA-256.
CREATE TABLE IF NOT EXISTS gor_sessions (
  tokenHash CHAR(64) NOT NULL PRIMARY KEY,
  userID    INT NOT NULL,
  created   DATETIME NOT NULL,
  lastSeen  DATETIME NOT NULL,
  KEY last_seen (lastSeen),
  CONSTRAINT fk_session_user FOREIGN KEY (userID) REFERENCES gor_users (id) ON DELETE CASCADE
) DEFAULT CHARSET = utf8mb4;

-- Confirmation codes of registration: only the code's hash, an expiry and one check.
CREATE TABLE IF NOT EXISTS gor_confirmcodes (
  id       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  email    VARCHAR(128) NOT NULL,
  codeHash CHAR(64) NOT NULL,
  created  DATETIME NOT NULL,
  expires  DATETIME NOT NULL,
  used     INT NOT NULL DEFAULT 0,
  KEY email_created (email, created)
) DEFAULT CHARSET = utf8mb4;

-- Password recoveries asked for, to limit how often one address can be mailed.
-- Failed logins, per login and per client address, for the limit on password guessing.
CREATE TABLE IF NOT EXISTS gor_loginfailures (
  id      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  login   VARCHAR(128) NOT NULL,
  address VARCHAR(64) NOT NULL,
  created DATETIME NOT NULL,
  KEY login_created (login, created),
  KEY address_created (address, created)
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS gor_recoveries (
  id      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  email   VARCHAR(128) NOT NULL,
  created DATETIME NOT NULL,
  KEY email_created (email, created)
) DEFAULT CHARSET = utf8mb4;

-- A test run started by a pupil: recorded when its questions are fetched, so that a run
-- broken off by killing the program still counts as taken.
CREATE TABLE IF NOT EXISTS gor_testattempts (
  id              INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  userID          INT NOT NULL,
  idThemeLearning INT NOT NULL,
  periodID        INT NOT NULL,
  started         DATETIME NOT NULL,
  UNIQUE KEY one_per_test (userID, idThemeLearning),
  CONSTRAINT fk_attempt_user FOREIGN KEY (userID) REFERENCES gor_users (id) ON DELETE CASCADE,
  CONSTRAINT fk_attempt_theme FOREIGN KEY (idThemeLearning) REFERENCES gor_themelearning (Id)
) DEFAULT CHARSET = utf8mb4;
