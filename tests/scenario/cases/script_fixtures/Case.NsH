say any case of the extension
