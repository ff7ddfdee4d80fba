-- Layout of resource.db. Key columns are plain texts compared for equality;
-- file extensions compare without regard to case so that "JPG" finds "jpg".
CREATE TABLE StringResource (idName TEXT NOT NULL, language INTEGER NOT NULL, libelle TEXT NOT NULL);
CREATE INDEX StringResourceKey ON StringResource (idName, language);

CREATE TABLE FileExtension (extension TEXT NOT NULL COLLATE NOCASE, pictureId INTEGER NOT NULL);
CREATE UNIQUE INDEX FileExtensionKey ON FileExtension (extension);

CREATE TABLE SavePictureFormat (Extension TEXT NOT NULL, Label TEXT NOT NULL);

CREATE TABLE VectorResource (idName TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, data BLOB, FilePath TEXT NOT NULL);
CREATE TABLE OpenclUcharResource (idName TEXT NOT NULL UNIQUE, mimeType TEXT, size INTEGER NOT NULL, data BLOB, FilePath TEXT NOT NULL);
CREATE TABLE OpenclFloatResource (idName TEXT NOT NULL UNIQUE, mimeType TEXT, size INTEGER NOT NULL, data BLOB, FilePath TEXT NOT NULL);
CREATE TABLE OpenglResource (idName TEXT NOT NULL UNIQUE, mimeType TEXT, size INTEGER NOT NULL, data BLOB, FilePath TEXT NOT NULL);
CREATE TABLE TextResource (idName TEXT NOT NULL UNIQUE, mimeType TEXT, size INTEGER NOT NULL, data BLOB);
CREATE TABLE BitmapResource (idName TEXT NOT NULL UNIQUE, mimeType TEXT, width INTEGER NOT NULL, height INTEGER NOT NULL, depth INTEGER NOT NULL, data BLOB);

CREATE TABLE exif (id TEXT NOT NULL UNIQUE, Name TEXT NOT NULL);
