say %9
shift
say %9
shift
say %9
shift
words %9
