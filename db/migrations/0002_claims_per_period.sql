-- A pupil may appeal the same olympiad in another year: the claims of each year are kept apart
-- (before, a new year's claim replaced last year's and showed last year's conclusion).
ALTER TABLE gor_appealclaim
  DROP KEY IF EXISTS one_per_task,
  ADD UNIQUE KEY one_per_task (usersID, periodID, educationID, evalutionsystemID);
