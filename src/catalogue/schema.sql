-- The empty catalogue. The declared column types give the engine type codes the program
-- reads back (BOOLEAN 1, BYTE 2, SMALLINT 3, INTEGER 4, CURRENCY 5, REAL 6, DOUBLE 7,
-- DATETIME 8, VARCHAR(n) 10, MEMO 12); a VARCHAR size is enforced when a record is saved.
-- Dates and times are stored as ISO text (yyyy-MM-ddTHH:mm:ss; a time of day on the day
-- 1899-12-30). Text sorts and comparisons are made case-insensitive by the program's own
-- queries; nothing here needs more than plain SQLite, so standard tools can read the file.

CREATE TABLE tabStyle (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    STYLE VARCHAR(50)
);

CREATE TABLE tabClass (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CLASS VARCHAR(50)
);

CREATE TABLE tabData (
    DiskVolume VARCHAR(255),
    PfadFileName VARCHAR(255),
    LongName VARCHAR(4096),
    FileSize INTEGER,
    LastDate DATETIME,
    Tempo SMALLINT,
    Title VARCHAR(255),
    Author VARCHAR(255),
    Style VARCHAR(255),
    Length INTEGER,
    Comments MEMO TEXT,
    Class VARCHAR(255),
    CopyrightNotice VARCHAR(255),
    NumberOfTracks SMALLINT,
    MidiFormat SMALLINT,
    TimeSign VARCHAR(255),
    KeySign VARCHAR(255),
    Lyrics BOOLEAN,
    LengthTime DATETIME,
    DuplicateTitle VARCHAR(255),
    StyleID INTEGER REFERENCES tabStyle(ID) ON DELETE SET NULL,
    ClassID INTEGER REFERENCES tabClass(ID) ON DELETE SET NULL
);

-- A file is catalogued once per disk. Exact comparison: file names differ by letter case.
CREATE UNIQUE INDEX ixFile ON tabData (LongName, DiskVolume);

CREATE VIEW qryStyle AS SELECT ID, STYLE FROM tabStyle;
CREATE VIEW qryClass AS SELECT ID, CLASS FROM tabClass;
