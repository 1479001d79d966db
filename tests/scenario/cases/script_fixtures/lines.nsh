# A comment line runs nothing.
say one # the rest is a comment
say two ^# three

:label
^:escaped colon, still a label
	say tab-indented	
  @say quiet
say %1 %lasterror% ^%1
