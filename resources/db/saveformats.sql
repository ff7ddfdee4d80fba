-- Save formats in the order of the entries of the picture file dialog's
-- wildcard: the dialog's filter index selects the extension by position.
INSERT INTO SavePictureFormat (Extension, Label) VALUES
('.pdf', 'PDF'),
('.bmp', 'BMP'),
('.bpg', 'BPG'),
('.jpg', 'JPEG'),
('.tif', 'TIFF'),
('.gif', 'GIF'),
('.png', 'PNG'),
('.tga', 'TGA'),
('.jp2', 'JPEG 2000'),
('.ppm', 'PPM'),
('.webp', 'WebP'),
('.pcx', 'PCX'),
('.xpm', 'XPM'),
('.jxr', 'JPEG XR'),
('.exr', 'OpenEXR'),
('.j2k', 'JPEG 2000 code stream'),
('.pfm', 'PFM'),
('.avif', 'AVIF'),
('.heic', 'HEIC'),
('.nfo', 'ASCII art text');
