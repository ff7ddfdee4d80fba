/*
 * Keeps thumbnails in two places that must agree: a row in PHOTOSTHUMBNAIL and a file whose name
 * is built from the photo's number. Each query method sets mode and clears its result field, runs
 * the request, then reads what ProcessResult left in numPhoto, listPhoto or find. Those fields are
 * shared, so a second query overwrites the first one's answer, and an object can serve one query
 * at a time.
 */
#include "libWindow/SqlThumbnail.h"

#include "libWindow/ThumbnailFiles.h"
#include "libPicture/CachedJpeg.h"
#include "libUtility/Picture.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <cstdio>

namespace Lumivex::Sqlite
{
	CSqlThumbnail::CSqlThumbnail() : CSqlExecuteRequest("LumivexDB")
	{
	}

	CSqlThumbnail::~CSqlThumbnail() = default;

	bool CSqlThumbnail::FindThumbnailPhoto(const wxString& path)
	{
		mode = Number;
		// -1 marks "no row", since ProcessResult leaves numPhoto alone when nothing matches.
		// Number 0 counts as found.
		numPhoto = -1;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOSTHUMBNAIL WHERE FullPath = ?", {path});
		return numPhoto >= 0;
	}

	bool CSqlThumbnail::FindCataloguePhoto(const wxString& path)
	{
		mode = Number;
		numPhoto = -1;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOS WHERE FullPath = ?", {path});
		return numPhoto >= 0;
	}

	// Takes the number from PHOTOS and reaches the thumbnail row through the photo's path. The
	// PHOTOS row must therefore still exist, or the DELETE matches nothing; remove thumbnails
	// before catalogue rows.
	bool CSqlThumbnail::DeleteThumbnail(const int& number)
	{
		RemoveThumbnailFile(PhotoThumbnailFile(number));
		return ExecuteRequestWithNoResult(
				   "DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)",
				   {number})
			!= -1;
	}

	bool CSqlThumbnail::DeleteThumbnail(const wxString& path)
	{
		// The row holds the number that names the file, so it has to be read before the DELETE.
		if (FindThumbnailPhoto(path))
			RemoveThumbnailFile(PhotoThumbnailFile(numPhoto));
		return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath = ?", {path}) != -1;
	}

	bool CSqlThumbnail::DeleteThumbnailFolder(const int& numFolder)
	{
		listPhoto.clear();
		mode = NumberList;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOS WHERE NumFolderCatalog = ?", {numFolder});
		for (const int number : listPhoto)
			RemoveThumbnailFile(PhotoThumbnailFile(number));
		return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS "
										  "WHERE NumFolderCatalog = ?)",
				   {numFolder})
			!= -1;
	}

	// Unlike DeleteThumbnail, this leaves the file on disk and enters the photo's path in
	// PHOTOSWIHOUTTHUMBNAIL.
	void CSqlThumbnail::EraseThumbnail(const int& number)
	{
		ExecuteRequestWithNoResult("INSERT INTO PHOTOSWIHOUTTHUMBNAIL (FullPath, Priority, ProcessStart) SELECT "
								   "FullPath, 1, 0 FROM PHOTOS WHERE NumPhoto = ?",
			{number});
		ExecuteRequestWithNoResult(
			"DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)", {number});
	}

	bool CSqlThumbnail::DeleteAllThumbnail()
	{
		RemoveFolderFiles(ThumbnailFolder());
		return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL") != -1;
	}

	std::vector<int> CSqlThumbnail::GetThumbnailNumbers()
	{
		listPhoto.clear();
		mode = NumberList;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOSTHUMBNAIL");
		return listPhoto;
	}

	// Returns null when the row or its file is absent; otherwise the caller owns the new CPicture.
	// Its filename is the thumbnail file, not the photo's path.
	CPicture* CSqlThumbnail::GetPictureThumbnail(const wxString& path)
	{
		if (!FindThumbnailPhoto(path))
			return nullptr;
		const wxString file = PhotoThumbnailFile(numPhoto);
		if (!wxFileExists(file))
			return nullptr;
		auto* picture = new CPicture();
		picture->SetwxImage(LoadCachedJpeg(file));
		picture->SetFilename(file);
		return picture;
	}

	wxImage CSqlThumbnail::GetThumbnail(const wxString& path)
	{
		// Silences wxWidgets log messages until the method returns, so a file that can't be
		// decoded raises no message from there.
		wxLogNull quiet;
		if (FindThumbnailPhoto(path))
		{
			const wxString file = PhotoThumbnailFile(numPhoto);
			if (wxFileExists(file))
				return LoadCachedJpeg(file);
		}
		printf("error GetThumbnail\n");
		return wxImage();
	}

	bool CSqlThumbnail::InsertThumbnail(const wxString& path, const uint8_t* data, const size_t& size,
		const int& width, const int& height, const wxString& hash)
	{
		if (!FindCataloguePhoto(path))
			return false;
		// The PHOTOS number is stored in the thumbnail row too. That lets deletion by photo number
		// and lookup by path arrive at the same file.
		const int number = numPhoto;
		// The file comes first, so a failed write leaves no new row pointing at nothing.
		if (!WriteThumbnailFile(PhotoThumbnailFile(number), data, size, true))
			return false;
		return ExecuteRequestWithNoResult(
				   "INSERT INTO PHOTOSTHUMBNAIL (NumPhoto, FullPath, width, height, hash) VALUES(?, ?, ?, ?, ?)",
				   {number, path, width, height, hash})
			> 0;
	}

	// A failed test has a side effect: if the path is stored under hash A and B is asked for, no
	// row matches and the old thumbnail is deleted, row and file.
	bool CSqlThumbnail::TestThumbnail(const wxString& path, const wxString& hash)
	{
		find = false;
		mode = Found;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOSTHUMBNAIL WHERE FullPath = ? and hash = ?", {path, hash});
		const bool found = find;
		if (!found)
			DeleteThumbnail(path);
		return found;
	}

	bool CSqlThumbnail::TestThumbnail(const wxString& path)
	{
		find = false;
		mode = Found;
		ExecuteRequest("SELECT NumPhoto FROM PHOTOSTHUMBNAIL WHERE FullPath = ?", {path});
		const bool found = find;
		if (!found)
			DeleteThumbnail(path);
		return found;
	}

	int CSqlThumbnail::ProcessResult(CSqlRowReader& reader)
	{
		int rows = 0;
		while (reader.Next())
		{
			switch (mode)
			{
			case Found:
				if (reader.GetColumnCount() > 0)
					find = true;
				break;
			case Number:
				numPhoto = reader.GetIntValue(0);
				break;
			case NumberList:
				numPhoto = reader.GetIntValue(0);
				listPhoto.push_back(numPhoto);
				break;
			default:
				break;
			}
			++rows;
		}
		return rows;
	}
}
