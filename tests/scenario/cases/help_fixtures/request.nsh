pause -?
echo %lasterror%
if -? then
