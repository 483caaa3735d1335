-- Demo region: two municipalities, schools, the current period 2026-2027 open for applications
-- and the finished period 2025-2026, olympiads, two tests, three pupils and the data around them.
--
-- Demo logins (passwords are stored as $2a$10$ bcrypt strings):
--   ivanov@demo.arm  / Ivanov2026   pupil with results, works, conclusions, ratings, appeals
--   petrova@demo.arm / Petrova2026  fresh pupil, nothing done yet
--   sidorov@demo.arm / Sidorov2026  blocked pupil (isActive 0)
--   expert@demo.arm  / Expert2026   an expert (role 3), not a participant
SET NAMES utf8mb4;

INSERT INTO gor_areas (id, name) VALUES
  (1, 'Северный муниципальный район'),
  (2, 'Городской округ Заречье'),
  (3, 'Озёрный муниципальный район');

INSERT INTO gor_schools (id, area_id, name, fullname, isActive) VALUES
  (101, 1, 'СОШ № 1 п. Северный', 'Муниципальное бюджетное общеобразовательное учреждение "Средняя общеобразовательная школа № 1 посёлка Северный"', 1),
  (102, 1, 'СОШ с. Берёзовка', 'Муниципальное казённое общеобразовательное учреждение "Средняя общеобразовательная школа села Берёзовка"', 1),
  (103, 1, 'ООШ д. Липки', 'Муниципальное казённое общеобразовательное учреждение "Основная общеобразовательная школа деревни Липки"', 0),
  (201, 2, 'Лицей № 2', 'Муниципальное автономное общеобразовательное учреждение "Лицей № 2 городского округа Заречье"', 1),
  (202, 2, 'Гимназия № 5', 'Муниципальное бюджетное общеобразовательное учреждение "Гимназия № 5 имени А. С. Пушкина"', 1),
  (203, 2, 'СОШ № 12', 'Муниципальное бюджетное общеобразовательное учреждение "Средняя общеобразовательная школа № 12"', 1),
  (301, 3, 'СОШ п. Озёрный', 'Муниципальное бюджетное общеобразовательное учреждение "Средняя общеобразовательная школа посёлка Озёрный"', 1);

INSERT INTO gor_periods (id, name, year, active, dateStart, dateEnd) VALUES
  (6, '2025-2026', 2026, 0, '2025-09-01 00:00:00', '2026-05-31 23:59:59'),
  (7, '2026-2027', 2027, 1, '2026-09-01 00:00:00', '2027-05-31 23:59:59');

INSERT INTO gor_levelolimp (id, nameLevel) VALUES
  (1, 'Школьный'), (2, 'Муниципальный'), (3, 'Региональный'), (4, 'Заключительный');

INSERT INTO gor_statusparticipant (id, nameStatus) VALUES
  (4, 'Участник'), (7, 'Победитель'), (10, 'Призёр');

INSERT INTO gor_userstypedoc (id, nameDoc) VALUES
  (1, 'Паспорт РФ'), (2, 'Свидетельство'), (3, 'Загранпаспорт');

INSERT INTO gor_usersmentortype (id, namementor) VALUES
  (1, 'Учитель'), (2, 'Педагог доп. обр.'), (3, 'Родитель'), (4, 'Тренер');

INSERT INTO gor_educationallist (id, nameEdu, isActive, ElementarySchool, PrefixEncrypt) VALUES
  (30, 'Математика', 1, 0, 'MAT'),
  (31, 'Физика', 1, 0, 'PHY'),
  (32, 'Информатика', 1, 0, 'INF'),
  (33, 'Русский язык', 1, 0, 'RUS'),
  (34, 'Химия', 1, 0, 'CHE'),
  (35, 'Олимпиада по физике имени Дж. К. Максвелла', 1, 0, 'MAX'),
  (38, 'История', 0, 0, 'HIS'),
  (40, 'Математика (II тур)', 1, 0, 'MT2'),
  (41, 'Информатика, 2 этап', 1, 0, 'IN2'),
  (42, 'Окружающий мир (начальная школа)', 1, 1, 'OKR'),
  (49, 'Олимпиада по математике имени Леонарда Эйлера', 1, 0, 'EUL'),
  (51, 'Русский язык (начальная школа)', 1, 1, 'RNS');

-- Accounts. 1204 is the demo pupil of the examples; 1001..1006 fill the ratings.
INSERT INTO gor_users (id, roleID, surname, name, patronymic, phone, email, password, areaID, schoolID, dateCreate, dateLastEnter, isActive) VALUES
  (1204, 4, 'Иванов', 'Иван', 'Иванович', '(+7)9001234567', 'ivanov@demo.arm', '$2a$10$Q9fWkR2pLmZx7TbVn4sHcuInm4rIITK1/qtcBHlEQeB8.WfGaLgfa', 2, 201, '2025-09-10 10:00:00', '2026-11-20 09:15:00', 1),
  (1205, 4, 'Петрова', 'Анна', 'Сергеевна', '(+7)9007654321', 'petrova@demo.arm', '$2a$10$Hk3Lm9Qw2Er7Ty6Ui5Op1e6UtHgnebBtOsYBoIEVQNkpDAGdMbjt6', 1, 101, '2026-12-01 12:00:00', '2026-12-01 12:00:00', 1),
  (1206, 4, 'Сидоров', 'Пётр', 'Ильич', '(+7)9005550000', 'sidorov@demo.arm', '$2a$10$Zx8Cv7Bn6Mm5Lk4Jh3Gf2egr9mTn0SxVX7IQ3xJVDSHbinlRjnct2', 1, 102, '2025-10-01 08:00:00', '2025-10-02 08:00:00', 0),
  (1207, 3, 'Смирнова', 'Ольга', 'Павловна', '(+7)9003332211', 'expert@demo.arm', '$2a$10$Aa1Bb2Cc3Dd4Ee5Ff6Gg7eI1lT2mH5LOtcM7W/hTFfEP7G7HIuD1a', 2, 202, '2024-09-01 08:00:00', '2026-11-01 08:00:00', 1),
  (1001, 4, 'Кузнецов', 'Алексей', 'Петрович', '', 'kuznetsov@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 1, 101, '2025-09-01 08:00:00', NULL, 1),
  (1002, 4, 'Попова', 'Мария', 'Андреевна', '', 'popova@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 2, 202, '2025-09-01 08:00:00', NULL, 1),
  (1003, 4, 'Васильев', 'Дмитрий', 'Олегович', '', 'vasiliev@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 3, 301, '2025-09-01 08:00:00', NULL, 1),
  (1004, 4, 'Соколова', 'Екатерина', 'Игоревна', '', 'sokolova@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 2, 203, '2025-09-01 08:00:00', NULL, 1),
  (1005, 4, 'Морозов', 'Никита', 'Сергеевич', '', 'morozov@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 1, 102, '2025-09-01 08:00:00', NULL, 1),
  (1006, 4, 'Новикова', 'Дарья', 'Викторовна', '', 'novikova@demo.arm', '$2a$10$Nn0Oo9Pp8Qq7Rr6Ss5Tt4eU6.DtaywopL9dcdaZJNv.jHgTM23VAm', 3, 301, '2025-09-01 08:00:00', NULL, 1);

INSERT INTO gor_users4add (usersID, citizenship, gender, classStudy, birthday, snils, INN, usersTypeDocID, seriesDoc, numberDoc, issuedData, issued, ovz) VALUES
  (1204, 'РФ', 1, 10, '2010-04-15', '123-456-789 01', '772012345678', 1, '4520', '123456', '2024-05-20', 'ГУ МВД России по Заречному району', 0),
  (1205, 'РФ', 0, 8, '2012-11-02', '', '', 2, 'II-АБ', '654321', '2012-11-20', 'Отдел ЗАГС Северного района', 0),
  (1206, 'РФ', 1, 9, '2011-01-30', '', '', 1, '', '', NULL, '', 0),
  (1001, 'РФ', 1, 10, '2010-02-01', '', '', 1, '', '', NULL, '', 0),
  (1002, 'РФ', 0, 10, '2010-03-01', '', '', 1, '', '', NULL, '', 0),
  (1003, 'РФ', 1, 11, '2009-05-01', '', '', 1, '', '', NULL, '', 0),
  (1004, 'РФ', 0, 10, '2010-06-01', '', '', 1, '', '', NULL, '', 0),
  (1005, 'РФ', 1, 9, '2011-07-01', '', '', 1, '', '', NULL, '', 0),
  (1006, 'РФ', 0, 11, '2009-08-01', '', '', 1, '', '', NULL, '', 0);

-- Ivanov's applications of the current period, with mentors.
INSERT INTO gor_userseducation (usersID, educationListID, periodsID, classPart) VALUES
  (1204, 30, 7, 10), (1204, 31, 7, 11), (1204, 34, 7, 10), (1204, 35, 7, 10);

INSERT INTO gor_usersmentor (id, UsersID, educationListID, periodsID, usersmentortypeID, surname, name, patronymic, placeOfwork, postWork, phone, email) VALUES
  (501, 1204, 30, 7, 1, 'Лебедева', 'Наталья', 'Ивановна', 'Лицей № 2', 'Учитель математики', '(+7)9110000001', 'lebedeva@demo.arm'),
  (502, 1204, 31, 7, 1, '', '', '', '', '', '', ''),
  (503, 1204, 35, 7, 2, 'Орлов', 'Виктор', 'Семёнович', 'Центр "Эврика"', 'Педагог', '(+7)9110000002', 'orlov@demo.arm'),
  (601, 1001, 30, 7, 1, 'Белов', 'Игорь', 'Юрьевич', 'СОШ № 1', 'Учитель', '', '');

-- Participations: the previous year at the municipal and regional stages, and this year's
-- regional stage of mathematics and of the Maxwell olympiad (open for appeals).
INSERT INTO gor_application (id, userID, educationlListID, periodID, levelolimpID, statusparticipantID, classStudy, schoolID, result) VALUES
  (9001, 1204, 30, 6, 2, 7, 9, 201, 38.5),
  (9002, 1204, 30, 6, 3, 10, 9, 201, 27),
  (9003, 1204, 49, 6, 3, 4, 9, 201, 12.5),
  (9004, 1204, 30, 7, 3, 10, 10, 201, 31.25),
  (9005, 1204, 35, 7, 3, 7, 10, 201, 44),
  (9006, 1204, 31, 7, 2, 4, 10, 201, 15),
  (9007, 1204, 34, 7, 3, 4, 10, 201, 21.5),
  (9101, 1001, 30, 7, 3, 7, 10, 101, 36),
  (9102, 1002, 30, 7, 3, 10, 10, 202, 29.5),
  (9103, 1003, 30, 7, 3, 4, 11, 301, 18),
  (9104, 1004, 30, 7, 3, 4, 10, 203, 11.75),
  (9105, 1005, 35, 7, 3, 10, 9, 102, 40),
  (9106, 1006, 35, 7, 3, 4, 11, 301, 22.5),
  (9107, 1003, 42, 6, 3, 7, 4, 301, 20);

INSERT INTO gor_reiting (educationlListID, periodID, levelolimpID, isPublished) VALUES
  (30, 7, 3, 1), (35, 7, 3, 1), (49, 6, 3, 1);

-- Works of the regional stage and the experts' marks.
INSERT INTO gor_untestedwork (user_id, educationallistID, periodID) VALUES
  (1204, 30, 7), (1204, 35, 7), (1204, 30, 6), (1204, 49, 6);

INSERT INTO gor_testedwork (user_id, educationallistID, periodID, bodyFile) VALUES
  (1204, 30, 7, 'MAT_30_7_1204_checked.PDF'),
  (1204, 35, 7, 'MAX_35_7_1204_checked.PDF');

INSERT INTO gor_evalutionsystem (id, educationallistID, titletask, maxEstimate, sortOrder) VALUES
  (701, 30, 'Задача 1', 10, 1), (702, 30, 'Задача 2', 10, 2), (703, 30, 'Задача 3', 10, 3), (704, 30, 'Задача 4', 10, 4),
  (711, 35, 'Задание 1', 15, 1), (712, 35, 'Задание 2', 15, 2), (713, 35, 'Задание 3', 20, 3),
  (721, 34, 'Задача 1', 10, 1), (722, 34, 'Задача 2', 15, 2), (723, 34, 'Эксперимент', 25, 3);

INSERT INTO gor_expertestimate (user_id, educationallistID, periodID, expertID, evalutionsystemID, estimate, commentestimate) VALUES
  (1204, 30, 7, 1207, 701, 10, 'Решение полное и обоснованное.'),
  (1204, 30, 7, 1207, 702, 8.25, 'Не рассмотрен случай отрицательного параметра.'),
  (1204, 30, 7, 1207, 703, 7, 'Арифметическая ошибка в конце решения.'),
  (1204, 30, 7, 1207, 704, 6, 'Верный ответ без доказательства оптимальности.'),
  (1204, 35, 7, 1207, 711, 15, 'Отлично.'),
  (1204, 35, 7, 1207, 712, 14, 'Не указаны единицы измерения.'),
  (1204, 35, 7, 1207, 713, 15, 'Неточность в оценке погрешности.');

-- Appeals: an electronic appeal for mathematics, its claims answered by the commission (the
-- Maxwell olympiad and chemistry are still open for an appeal).
INSERT INTO gor_appeal (usersID, periodID, educationID, fileName) VALUES (1204, 7, 30, '');
INSERT INTO gor_appealclaim (usersID, educationID, evalutionsystemID, periodID, claim, answerClaim) VALUES
  (1204, 30, 702, 7, 'Прошу пересмотреть оценку: случай отрицательного параметра разобран на второй странице.',
   'Апелляция удовлетворена частично: балл за задачу 2 повышен до 9.'),
  (1204, 30, 704, 7, 'Оптимальность доказана в замечании в конце работы.',
   'Апелляция отклонена: замечание не содержит доказательства.');

-- Tests. 901 is untimed with all three kinds of question and a picture; 902 is timed;
-- 903 is finished in the region (its results may be shown).
INSERT INTO gor_themelearning (Id, BodyTheme, educationallistID, duration, LimitTime, isActive, dateStart, dateEnd) VALUES
  (901, 'Математика: отборочный тест', 30, 0, 0, 1, '2026-12-01 00:00:00', '2027-01-31 23:59:59'),
  (902, 'Физика: тест с ограничением времени', 31, 20, 1, 1, '2026-12-01 00:00:00', '2027-01-31 23:59:59'),
  (903, 'Информатика: осенний тест', 32, 30, 1, 1, '2026-10-01 00:00:00', '2026-10-31 23:59:59');

INSERT INTO gor_questions (Id, IdThemeLearning, IdTypeOfQuestions, BodyQuestion, sortOrder) VALUES
  (9011, 901, 2, '<p>Чему равна сумма внутренних углов треугольника?</p>', 1),
  (9012, 901, 3, '<p>Какие из чисел являются простыми?</p>', 2),
  (9013, 901, 2, '<p>Какая фигура изображена на рисунке?</p><p><img src="images/questions/figure1.png" alt="Фигура"></p>', 3),
  (9014, 901, 1, '<p>Докажите, что сумма двух нечётных чисел чётна.</p>', 4),
  (9021, 902, 2, '<p>В каких единицах измеряется сила в системе СИ?</p>', 1),
  (9022, 902, 3, '<p>Какие из величин являются векторными?</p>', 2),
  (9023, 902, 1, '<p>Объясните, почему небо голубое.</p><p><IMG SRC="images/questions/prism.png"></p>', 3),
  (9031, 903, 2, '<p>Сколько бит в одном байте?</p>', 1),
  (9032, 903, 3, '<p>Какие из перечисленных языков являются языками программирования?</p>', 2),
  (9033, 903, 1, '<p>Опишите алгоритм двоичного поиска.</p>', 3);

INSERT INTO gor_answers (idQuestion, rightAnswer, BodyAnswer, sortOrder) VALUES
  (9011, 0, '90°', 1), (9011, 1, '180°', 2), (9011, 0, '270°', 3), (9011, 0, '360°', 4),
  (9012, 1, '2', 1), (9012, 1, '3', 2), (9012, 0, '4', 3), (9012, 1, '5', 4), (9012, 0, '9', 5),
  (9013, 0, 'Квадрат', 1), (9013, 1, 'Треугольник', 2), (9013, 0, 'Круг', 3),
  (9021, 0, 'Джоуль', 1), (9021, 1, 'Ньютон', 2), (9021, 0, 'Ватт', 3),
  (9022, 1, 'Скорость', 1), (9022, 0, 'Масса', 2), (9022, 1, 'Сила', 3), (9022, 0, 'Температура', 4),
  (9031, 0, '4', 1), (9031, 1, '8', 2), (9031, 0, '16', 3),
  (9032, 1, 'C++', 1), (9032, 0, 'HTML', 2), (9032, 1, 'Pascal', 3);

INSERT INTO gor_testattempts (userID, idThemeLearning, periodID, started) VALUES
  (1204, 903, 7, '2026-10-15 10:00:00');

INSERT INTO gor_resulttest (educationlListID, idThemeLearning, idQuestion, userId, periodID, estimate) VALUES
  (32, 903, 9031, 1204, 7, 5),
  (32, 903, 9032, 1204, 7, 2.5);

INSERT INTO gor_resulttestfreeanswer (educationlListID, idThemeLearning, idQuestion, userId, periodID, bodyAnswer, estimate) VALUES
  (32, 903, 9033, 1204, 7, 'Делим отрезок пополам и сравниваем искомое со средним элементом.', 4);

-- The shell: rights that switch nothing off, an announcement, the current version.
INSERT INTO gor_permissionuser (MenuItem, ToolButton, permission, roleID) VALUES
  ('N2', 'ToolButton1', 1, 4),
  ('N5', 'ToolButton2', 1, 4),
  ('N3', 'ToolButton3', 1, 4),
  ('N4', 'ToolButton4', 1, 4),
  ('N45', 'ToolButton6', 1, 4),
  ('N46', 'ToolButton7', 1, 4),
  ('N47', 'ToolButton8', 1, 4),
  ('N38', 'ToolButton9', 1, 4),
  ('N7', 'ToolButton11', 1, 4),
  ('N8', 'ToolButton12', 1, 4),
  ('N9', 'ToolButton13', 1, 4),
  ('N11', 'ToolButton15', 1, 4),
  ('N12', 'ToolButton16', 1, 4),
  ('N48', 'ToolButton17', 1, 4),
  ('N13', 'ToolButton18', 1, 4),
  ('N15', 'ToolButton20', 1, 4),
  ('N16', 'ToolButton21', 1, 4),
  ('N17', 'ToolButton22', 1, 4),
  ('N19', 'ToolButton24', 1, 4),
  ('N20', 'ToolButton25', 1, 4),
  ('N21', 'ToolButton26', 1, 4),
  ('N23', 'ToolButton28', 1, 4),
  ('N24', 'ToolButton29', 1, 4),
  ('N26', 'ToolButton31', 1, 4),
  ('N27', 'ToolButton32', 1, 4),
  ('N28', 'ToolButton33', 1, 4),
  ('N29', 'ToolButton34', 1, 4),
  ('N30', 'ToolButton35', 1, 4),
  ('N31', 'ToolButton36', 1, 4),
  ('N16', 'ToolButton21', 1, 2);

-- The announcement is RTF in 7-bit characters (each RTF backslash is doubled in the SQL text).
INSERT INTO gor_advertisement1 (isActive, BodyAdv, ColorCanvas, roleID) VALUES
  (1, '{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}{\\colortbl ;\\red0\\green0\\blue192;\\red192\\green0\\blue0;}{\\*\\generator Demo;}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\fs28 \\''d3\\''e2\\''e0\\''e6\\''e0\\''e5\\''ec\\''fb\\''e5 \\''f3\\''f7\\''e0\\''f1\\''f2\\''ed\\''e8\\''ea\\''e8!\\cf0\\b0\\fs20\\par
\\pard\\par
\\''d0\\''e5\\''e3\\''e8\\''ee\\''ed\\''e0\\''eb\\''fc\\''ed\\''fb\\''e9 \\''fd\\''f2\\''e0\\''ef \\''ee\\''eb\\''e8\\''ec\\''ef\\''e8\\''e0\\''e4\\''fb \\''ef\\''ee \\''ec\\''e0\\''f2\\''e5\\''ec\\''e0\\''f2\\''e8\\''ea\\''e5 \\''ef\\''f0\\''ee\\''e9\\''e4\\''b8\\''f2 20 \\''ff\\''ed\\''e2\\''e0\\''f0\\''ff 2027 \\''e3\\''ee\\''e4\\''e0.\\par
\\i \\''d0\\''e5\\''e7\\''f3\\''eb\\''fc\\''f2\\''e0\\''f2\\''fb \\''f2\\''e5\\''f1\\''f2\\''e8\\''f0\\''ee\\''e2\\''e0\\''ed\\''e8\\''ff \\''ef\\''f3\\''e1\\''eb\\''e8\\''ea\\''f3\\''fe\\''f2\\''f1\\''ff \\''ef\\''ee\\''f1\\''eb\\''e5 \\''e5\\''e3\\''ee \\''e7\\''e0\\''e2\\''e5\\''f0\\''f8\\''e5\\''ed\\''e8\\''ff \\''e2\\''ee \\''e2\\''f1\\''e5\\''f5 \\''f0\\''e0\\''e9\\''ee\\''ed\\''e0\\''f5.\\i0\\par
\\cf2\\b \\''c6\\''e5\\''eb\\''e0\\''e5\\''ec \\''f3\\''f1\\''ef\\''e5\\''f5\\''ee\\''e2!\\cf0\\b0\\par
}', 14811135, 4);

INSERT INTO gor_updatearm (Version, roleID) VALUES
  ('v3.0.0 build 0', 4);
